// What the browser tests and the browser benchmark share: a static file server on 127.0.0.1,
// Debian's (or the configured) Chromium driven by playwright-core, the page's state, the canvas's
// pixels, and runs of the native program on the headless host for the pictures to compare with.
import { execFileSync, spawnSync } from 'node:child_process';
import { createReadStream, existsSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { delimiter, extname, join, resolve, sep } from 'node:path';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { chromium } from 'playwright-core';

export const kWidth = 640;
export const kHeight = 350;

const kTypes = {'.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm',
                '.json': 'application/json'};

// Serves the files of the folders given, the first that has a name winning, as a plain static
// server does: no special headers. Resolves to {url, close()}.
export function serve(folders) {
  const server = createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname).replace(/^\/+/, '');
    for (const folder of folders) {
      const path = resolve(folder, name);
      if (!path.startsWith(resolve(folder) + sep)) continue;
      if (existsSync(path) && statSync(path).isFile()) {
        response.writeHead(200, {'Content-Type': kTypes[extname(path)] || 'application/octet-stream',
                                 'Content-Length': statSync(path).size});
        createReadStream(path).pipe(response);
        return;
      }
    }
    response.writeHead(404);
    response.end();
  });
  return new Promise((done) => server.listen(0, '127.0.0.1', () => done({
    url: `http://127.0.0.1:${server.address().port}/`,
    close: () => new Promise((closed) => { server.closeAllConnections(); server.close(closed); }),
  })));
}

// The browser: $CHROMIUM, or chromium on the PATH. Playwright passes --no-sandbox itself; the
// other flags keep the browser from reaching for the network, which is closed here.
export function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const folder of (process.env.PATH || '').split(delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      if (folder && existsSync(join(folder, name))) return join(folder, name);
    }
  }
  throw new Error('no chromium on the PATH (set CHROMIUM to the browser to use)');
}

export function launch() {
  return chromium.launch({
    executablePath: findChromium(),
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
  });
}

// Opens the page with the query and waits until the program runs or the page has ended.
// `prepare` runs on the new page before it is loaded (to route its requests, say).
export async function openPage(browser, base, query, viewport = {width: 1000, height: 800},
                               prepare = async () => {}) {
  const page = await browser.newPage({viewport});
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.errors = errors;
  await prepare(page);
  await page.goto(base + 'quarlix.html' + query);
  return page;
}

export function pageState(page) {
  return page.evaluate(() => ({state: quarlix.state, exitStatus: quarlix.exitStatus,
                                messages: quarlix.messages.slice(), ...quarlix.status}));
}

// Waits until the program waits for input with every picture it handed over painted, and still
// does a moment later: the state a snapshot of the headless host shows.
export async function settle(page, timeoutMs = 20000) {
  const end = Date.now() + timeoutMs;
  let last = null;
  while (Date.now() < end) {
    const s = await pageState(page);
    if (s.state === 'ended') return s;
    const quiet = s.state === 'running' && s.waiting && !s.pending && s.painted > 0;
    if (quiet && last && last.painted === s.painted) return s;
    last = quiet ? s : null;
    await page.waitForTimeout(quiet ? 250 : 50);
  }
  throw new Error('the page did not settle: ' + JSON.stringify(await pageState(page)));
}

export async function waitForState(page, state, timeoutMs = 20000) {
  await page.waitForFunction((wanted) => quarlix.state === wanted, state, {timeout: timeoutMs});
}

// The canvas's pixels, R G B A per pixel, rows top to bottom.
export async function canvasPixels(page) {
  const text = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let binary = '';
    for (let i = 0; i < data.length; i += 0x8000) {
      binary += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
    }
    return btoa(binary);
  });
  return Buffer.from(text, 'base64');
}

// Where the page point over frame pixel (x, y) is: the middle of that pixel's block on the canvas.
export async function framePoint(page, x, y) {
  const box = await page.locator('#screen').boundingBox();
  return {x: box.x + (x + 0.5) * box.width / kWidth, y: box.y + (y + 0.5) * box.height / kHeight};
}

export async function moveTo(page, x, y) {
  const p = await framePoint(page, x, y);
  await page.mouse.move(p.x, p.y);
}

// A click at frame pixel (x, y), then a pause longer than the double-click time.
export async function clickAt(page, x, y) {
  await moveTo(page, x, y);
  await page.mouse.down();
  await page.mouse.up();
  await page.waitForTimeout(300);
}

// Runs the native program on the headless host: drive, input script, command-line arguments.
// Returns the trace's lines and snapshot(name), the named snapshot's pixels as R G B A.
export function runHeadless(binary, drive, script, args = [], env = {}) {
  const folder = mkdtempSync(join(tmpdir(), 'quarlix-headless-'));
  writeFileSync(join(folder, 'script'), script);
  const run = spawnSync(binary, args, {
    env: {...process.env, QUARLIX_VIDEO: 'headless', QUARLIX_DRIVE: drive, QUARLIX_SCRIPT: join(folder, 'script'),
          QUARLIX_SNAPSHOTS: join(folder, 'snaps'), QUARLIX_TRACE: join(folder, 'trace'), ...env},
    encoding: 'utf8',
  });
  if (run.status !== 0) throw new Error(`headless run ended with ${run.status}: ${run.stderr}`);
  return {
    trace: readFileSync(join(folder, 'trace'), 'utf8').split('\n'),
    snapshot: (name) => execFileSync('convert', [join(folder, 'snaps', name + '.png'), '-depth', '8', 'rgba:-'],
                                     {maxBuffer: 16 << 20}),
  };
}

// Where a label "NAME NN%" was drawn, from a trace: a point just inside its text on the side it
// is anchored to (right-anchored labels end at x, left-anchored ones start there; a left, top
// label hangs below y, every other one is centred on it).
export function labelPoint(trace, name) {
  const pattern = new RegExp(`^text (\\d+) (\\d+) (\\d) (\\d) \\d+ \\d+ \\d+ "${name} \\d+%"$`);
  let found = null;
  for (const line of trace) {
    const m = pattern.exec(line);
    if (m) found = m.slice(1, 5).map(Number);
  }
  if (!found) throw new Error(`no label of ${name} in the trace`);
  const [x, y, horiz, vert] = found;
  return {x: horiz === 2 ? x - 2 : x + 2, y: horiz === 0 && vert === 2 ? y + 2 : y};
}

// Compares two pictures, R G B A each; says how many pixels differ and where the first is.
export function pictureDifference(actual, expected) {
  if (actual.length !== expected.length) return `sizes differ: ${actual.length} and ${expected.length} bytes`;
  let count = 0;
  let first = -1;
  for (let i = 0; i < actual.length; i += 4) {
    if (actual.readUInt32BE(i) !== expected.readUInt32BE(i)) {
      if (first < 0) first = i / 4;
      count++;
    }
  }
  if (count === 0) return null;
  return `${count} pixels differ, the first at (${first % kWidth}, ${Math.floor(first / kWidth)})`;
}

// Writes a picture (R G B A, 640x350) as a PNG.
export function savePicture(pixels, path) {
  execFileSync('convert', ['-size', `${kWidth}x${kHeight}`, '-depth', '8', 'rgba:-', path], {input: pixels});
}
