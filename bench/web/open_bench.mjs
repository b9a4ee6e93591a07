// The page against the native program on the same export, in one run: the time from choosing the
// file to the first chart (the scan, its prompt answered with a click, the disk space chart
// drawn), plain and gzip, and the wasm heap the page's program grew to. The native program runs on
// the headless host, whose time is virtual: its delays (the beeps after the scan) take no time
// there, so the page's time is also given less the time its delays took. Never run as a test.
//   node bench/web/open_bench.mjs WEB_BUILD NATIVE_QUARLIX EXPORT.json WORK_FOLDER [RUNS]
// The gzip copy of the export is made in WORK_FOLDER when it is missing.
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';
import { launch, moveTo, openPage, serve } from '../../tests/e2e/web/support.mjs';

const [web, binary, exportFile, work, runsArgument] = process.argv.slice(2);
if (!web || !binary || !exportFile || !work) {
  console.error('usage: node bench/web/open_bench.mjs WEB_BUILD NATIVE_QUARLIX EXPORT.json WORK_FOLDER [RUNS]');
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
  const ended = await page.evaluate(() => quarlix.state === 'ended' && quarlix.messages.join('\n'));
  if (ended !== false) throw new Error('the page ended: ' + ended);
  await moveTo(page, 320, 175);
  const painted = await page.evaluate(() => quarlix.status.painted);
  await page.mouse.down();
  await page.mouse.up();
  await page.waitForFunction((before) => quarlix.state !== 'running' ||
      (quarlix.status.waiting && !quarlix.status.pending && quarlix.status.painted > before), painted, polling);
  const seconds = (Date.now() - start) / 1000;
  const state = await page.evaluate(() => ({state: quarlix.state, messages: quarlix.messages, heap: quarlix.status.heapBytes,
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

const server = await serve([web]);
const browser = await launch();
try {
  console.log(`export: ${exportFile}; ${runs} runs each, medians`);
  console.log('input   native_s  page_s  page/native  page_less_delays_s  ratio  wasm_heap_MiB');
  for (const [label, file] of [['plain', exportFile], ['gzip', gzipped]]) {
    const native = [], page = [], heap = [], undelayed = [];
    for (let i = 0; i < runs; ++i) {
      native.push(nativeSeconds(file));
      const r = await pageRun(browser, server.url, file);
      page.push(r.seconds);
      undelayed.push(r.seconds - r.delayed);
      heap.push(r.heap / 1048576);
    }
    const n = median(native), p = median(page), u = median(undelayed);
    console.log(`${label.padEnd(7)} ${n.toFixed(3).padStart(8)} ${p.toFixed(3).padStart(7)} ${(p / n).toFixed(2).padStart(12)}` +
                ` ${u.toFixed(3).padStart(19)} ${(u / n).toFixed(2).padStart(6)} ${Math.max(...heap).toFixed(0).padStart(14)}`);
  }
} finally {
  await browser.close();
  await server.close();
}
