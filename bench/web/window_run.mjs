// The native program in its window (the SDL host) on an X server of its own (Xvfb), timed from the
// start of its process to the first chart, with the same click on the prompt as the page gets.
// Its clock is real, so it waits out the beeps and pauses after the scan as the page does.
//
// The trace (QUARLIX_TRACE) tells when the prompt and then the chart have been drawn: the first
// "Click anywhere..." is the prompt after the scan, the second the chart's. The trace is written a
// line at a time, one line for each text drawn (the scan's progress draws about 200,000), and
// writing it costs the program time of its own: traceCost() measures that on the headless host.
import { spawn, spawnSync } from 'node:child_process';
import { closeSync, mkdtempSync, openSync, readSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const kScreen = [1600, 1200];
const kPrompt = '"Click anywhere..."';
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Starts Xvfb on a display it chooses; resolves to {display, close()}.
export function startX() {
  return new Promise((resolve, reject) => {
    const server = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', `${kScreen[0]}x${kScreen[1]}x24`, '-nolisten', 'tcp'],
                         {stdio: ['ignore', 'ignore', 'ignore', 'pipe']});
    let number = '';
    server.on('error', reject);
    server.on('exit', (code) => reject(new Error(`Xvfb ended with ${code} before it was ready`)));
    server.stdio[3].on('data', (chunk) => {
      number += chunk.toString();
      if (!number.includes('\n')) return;
      server.removeAllListeners('exit');
      resolve({display: ':' + number.trim(), close: () => server.kill('SIGTERM')});
    });
  });
}

// Follows a file that another process writes, a line at a time.
class Follower {
  constructor(path) {
    this.path = path;
    this.fd = null;
    this.rest = '';
    this.buffer = Buffer.alloc(1 << 20);
  }
  // The whole lines written since the last call.
  lines() {
    if (this.fd === null) {
      try {
        this.fd = openSync(this.path, 'r');
      } catch {
        return [];
      }
    }
    let text = this.rest;
    for (let n; (n = readSync(this.fd, this.buffer, 0, this.buffer.length, null)) > 0;) text += this.buffer.toString('latin1', 0, n);
    const lines = text.split('\n');
    this.rest = lines.pop();
    return lines;
  }
  close() {
    if (this.fd !== null) closeSync(this.fd);
  }
}

// Seconds from the start of the window program on `drive` to its first chart. The window fills
// the middle of the screen, so the screen's middle is the frame's middle, where the page is
// clicked too. A click that the program did not take (it can only come before the prompt's clear
// of the mouse's buffer, a few microseconds after the prompt's text) is an error, never a time.
export async function windowSeconds(binary, drive, display) {
  const folder = mkdtempSync(join(tmpdir(), 'quarlix-window-bench-'));
  const trace = join(folder, 'trace');
  const follower = new Follower(trace);
  const start = process.hrtime.bigint();
  const program = spawn(binary, [], {stdio: 'ignore', env: {...process.env, DISPLAY: display, QUARLIX_VIDEO: 'window',
                                                          QUARLIX_DRIVE: drive, QUARLIX_TRACE: trace, SDL_AUDIODRIVER: 'dummy'}});
  let ended = null;
  program.on('exit', (code, signal) => { ended = signal || code; });
  try {
    let prompts = 0, clicked = 0n;
    for (;;) {
      if (ended !== null) throw new Error(`the window program ended (${ended}) before its chart`);
      for (const line of follower.lines()) {
        if (!line.endsWith(kPrompt)) continue;
        if (++prompts === 2) return Number(process.hrtime.bigint() - start) / 1e9;
        const click = spawnSync('xdotool', ['mousemove', String(kScreen[0] / 2), String(kScreen[1] / 2), 'click', '1'],
                                {env: {...process.env, DISPLAY: display}});
        if (click.status !== 0) throw new Error('xdotool failed: ' + click.stderr);
        clicked = process.hrtime.bigint();
      }
      if (clicked && process.hrtime.bigint() - clicked > 5_000_000_000n) throw new Error('the window program did not take the click');
      await sleep(1);
    }
  } finally {
    program.kill('SIGKILL');
    if (ended === null) await new Promise((resolve) => program.on('exit', resolve));
    follower.close();
    rmSync(folder, {recursive: true, force: true});
  }
}

// Seconds the headless program takes on `drive` with its trace written, for comparison with its
// time without (what writing the trace costs the window program too).
export function tracedHeadlessSeconds(binary, drive, script) {
  const folder = mkdtempSync(join(tmpdir(), 'quarlix-trace-bench-'));
  try {
    const start = process.hrtime.bigint();
    const run = spawnSync(binary, [], {env: {...process.env, QUARLIX_VIDEO: 'headless', QUARLIX_DRIVE: drive,
                                             QUARLIX_SCRIPT: script, QUARLIX_TRACE: join(folder, 'trace')}});
    const seconds = Number(process.hrtime.bigint() - start) / 1e9;
    if (run.status !== 0) throw new Error(`native run ended with ${run.status}: ${run.stderr}`);
    return seconds;
  } finally {
    rmSync(folder, {recursive: true, force: true});
  }
}
