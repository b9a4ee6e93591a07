// The page against the native program on the same export, in one run: the time from choosing the
// file to the first chart (the scan, its prompt answered with a click, the disk space chart
// drawn), plain and gzip, and the wasm heap the page's program grew to. Never run as a test.
// The native program is timed twice:
//   - on the headless host, whose time is virtual: its delays (the beeps and pauses after the
//     scan) take no time there, so the page's time is also given less the time its delays took;
//   - in its window (the SDL host) on Xvfb, from the start of its process to the first chart,
//     clicked as the page is (window_run.mjs): what a Linux user runs, whose clock is real, so it
//     waits out the same delays as the page. Its trace, which tells when it has drawn the prompt
//     and the chart, costs it time of its own; the headless host with the same trace shows how
//     much. QUARLIX_BENCH_WINDOW=0 leaves the window out.
//   node bench/web/open_bench.mjs WEB_SITE NATIVE_QUARLIX EXPORT.json WORK_FOLDER [RUNS]
// The gzip copy of the export is made in WORK_FOLDER when it is missing.
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';
import { launch, moveTo, openPage, serve } from '../../tests/e2e/page/support.mjs';
import { startX, tracedHeadlessSeconds, windowSeconds } from './window_run.mjs';

const [web, binary, exportFile, work, runsArgument] = process.argv.slice(2);
if (!web || !binary || !exportFile || !work) {
  console.error('usage: node bench/web/open_bench.mjs WEB_SITE NATIVE_QUARLIX EXPORT.json WORK_FOLDER [RUNS]');
  process.exit(2);
}
const runs = Number(runsArgument || 3);
const gzipped = join(work, basename(exportFile) + '.gz');
if (!existsSync(gzipped)) execFileSync('sh', ['-c', `gzip -c "${exportFile}" > "${gzipped}"`]);

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// Native: the headless host, the scan and its prompt answered, ended at the next wait (the chart).
const script = join(mkdtempSync(join(tmpdir(), 'quarlix-web-bench-')), 'script');
writeFileSync(script, 'click left\nquit\n');
function nativeSeconds(drive) {
  const start = process.hrtime.bigint();
  const run = spawnSync(binary, [], {env: {...process.env, QUARLIX_VIDEO: 'headless', QUARLIX_DRIVE: drive,
                                           QUARLIX_SCRIPT: script}});
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  if (run.status !== 0) throw new Error(`native run ended with ${run.status}: ${run.stderr}`);
  return seconds;
}

// The page: the file set on the chooser, then the first wait for input (the prompt after the
// scan), a click, and the next wait with the chart painted.
async function pageRun(browser, base, file) {
  const page = await openPage(browser, base, '');
  await page.waitForFunction(() => quarlix.state === 'choosing');
  const start = Date.now();
  await page.locator('#file').setInputFiles(file);
  const polling = {polling: 'raf', timeout: 600000};
  await page.waitForFunction(() => quarlix.state === 'ended' || (quarlix.state === 'running' && quarlix.status.waiting),
                             null, polling);
  const ended = await page.evaluate(() => quarlix.state === 'ended' && [quarlix.problem, ...quarlix.messages].join('\n'));
  if (ended !== false) throw new Error('the page ended: ' + ended);
  await moveTo(page, 320, 175);
  const painted = await page.evaluate(() => quarlix.status.painted);
  await page.mouse.down();
  await page.mouse.up();
  await page.waitForFunction((before) => quarlix.state !== 'running' ||
      (quarlix.status.waiting && !quarlix.status.pending && quarlix.status.painted > before), painted, polling);
  const seconds = (Date.now() - start) / 1000;
  const state = await page.evaluate(() => ({state: quarlix.state, messages: [quarlix.problem, ...quarlix.messages], heap: quarlix.status.heapBytes,
                                             delayed: quarlix.status.delayedMs, times: quarlix.times, now: performance.now()}));
  if (process.env.QUARLIX_BENCH_PHASES) {
    const t = state.times;
    console.log(`  read ${(t.read - t.chosen).toFixed(0)} ms, unpack ${(t.unpacked - t.read).toFixed(0)} ms, ` +
                `parts ${(t.parts - t.unpacked).toFixed(0)} ms, start ${(t.started - t.parts).toFixed(0)} ms, ` +
                `program to the chart ${(state.now - t.started).toFixed(0)} ms`);
  }
  await page.close();
  if (state.state !== 'running') throw new Error('the page ended: ' + state.messages.join('\n'));
  return {seconds, heap: state.heap, delayed: state.delayed / 1000};
}

const withWindow = process.env.QUARLIX_BENCH_WINDOW !== '0';
const server = await serve([web]);
const browser = await launch();
const x = withWindow ? await startX() : null;
try {
  console.log(`export: ${exportFile}; ${runs} runs each, medians`);
  console.log('native_s: headless host (virtual clock, delays free); page_less_delays_s: the page less the time it waited');
  console.log('out its delays; window_s: the window host on Xvfb, real clock, trace on; traced_s: headless with that trace');
  const columns = [['input', 7], ['native_s', 9], ['page_s', 7], ['page/native', 12], ['page_less_delays_s', 19],
                   ['/native', 8], ['wasm_heap_MiB', 14]];
  if (withWindow) columns.push(['window_s', 9], ['page/window', 12], ['traced_s', 9]);
  const row = (cells) => cells.map((cell, i) => i === 0 ? String(cell).padEnd(columns[i][1])
                                                        : String(cell).padStart(columns[i][1])).join(' ');
  console.log(row(columns.map(([name]) => name)));
  for (const [label, file] of [['plain', exportFile], ['gzip', gzipped]]) {
    const native = [], page = [], heap = [], undelayed = [], window = [], traced = [];
    for (let i = 0; i < runs; ++i) {
      native.push(nativeSeconds(file));
      const r = await pageRun(browser, server.url, file);
      page.push(r.seconds);
      undelayed.push(r.seconds - r.delayed);
      heap.push(r.heap / 1048576);
      if (withWindow) {
        window.push(await windowSeconds(binary, file, x.display));
        traced.push(tracedHeadlessSeconds(binary, file, script));
      }
    }
    const n = median(native), p = median(page), u = median(undelayed);
    const cells = [label, n.toFixed(3), p.toFixed(3), (p / n).toFixed(2), u.toFixed(3), (u / n).toFixed(2),
                   Math.max(...heap).toFixed(0)];
    if (withWindow) {
      const w = median(window);
      cells.push(w.toFixed(3), (p / w).toFixed(2), median(traced).toFixed(3));
    }
    console.log(row(cells));
  }
} finally {
  if (x) x.close();
  await browser.close();
  await server.close();
}
