// The page's side of the web host (web_host.cpp): the canvas, the page's mouse and key events,
// the clock and the speaker. Linked into quarlix.js with --js-library.
//
// Events wait in a queue until the host takes them with quarlix_web_next_event, which returns the
// kind (0 none, 1 motion, 2 press, 3 release, 4 key) and fills six ints: for the mouse the
// pointer's place over the canvas and the canvas's size in sixteenths of a CSS pixel, then the
// button (0 left, 1 middle, 2 right); for a key the modifier bits (1 left Shift, 2 right Shift,
// 4 Ctrl, 8 Alt, 16 Caps Lock, 32 Num Lock, 64 Scroll Lock) and the key's name into the buffer.
//
// The page can watch the host through Module.quarlixStatus: `waiting` while the program waits
// for input (not while it lets time pass), `pending` while a picture handed over is not painted
// yet, `painted` counts the pictures drawn, `heapBytes` is the program's memory when it last
// waited, `delayedMs` the time it spent letting time pass (its delays, as for the speaker's tones).

mergeInto(LibraryManager.library, {
  $QuarlixWeb: {
    canvas: null,
    context: null,
    image: null,
    queue: [],
    wake: null,         // resumes a waiting program
    waitStart: 0,
    timer: 0,
    frame: 0,           // address of the picture to paint, 0 when there is nothing new
    paintRequested: false,
    shiftLeft: false,
    shiftRight: false,
    modifiers: 0,
    audio: null,
    oscillator: null,
    gain: null,
    hz: 0,
    status: null,

    push: function(event) {
      QuarlixWeb.queue.push(event);
      if (QuarlixWeb.wake) QuarlixWeb.resume();
    },
    resume: function() {
      const wake = QuarlixWeb.wake;
      QuarlixWeb.wake = null;
      if (!QuarlixWeb.status.waiting) QuarlixWeb.status.delayedMs += performance.now() - QuarlixWeb.waitStart;
      clearTimeout(QuarlixWeb.timer);
      QuarlixWeb.status.waiting = false;
      wake();
    },
    noteModifiers: function(e) {
      let bits = 0;
      if (QuarlixWeb.shiftLeft) bits |= 1;
      if (QuarlixWeb.shiftRight) bits |= 2;
      if (e.shiftKey && !QuarlixWeb.shiftLeft && !QuarlixWeb.shiftRight) bits |= 1;
      if (e.ctrlKey) bits |= 4;
      if (e.altKey) bits |= 8;
      if (e.getModifierState) {
        if (e.getModifierState('CapsLock')) bits |= 16;
        if (e.getModifierState('NumLock')) bits |= 32;
        if (e.getModifierState('ScrollLock')) bits |= 64;
      }
      QuarlixWeb.modifiers = bits;
    },
    // Browsers let a page make sound only after the user has clicked or typed.
    startAudio: function() {
      if (QuarlixWeb.audio || typeof AudioContext === 'undefined') return;
      const audio = new AudioContext();
      const oscillator = audio.createOscillator();
      const gain = audio.createGain();
      oscillator.type = 'square';
      gain.gain.value = 0;
      oscillator.connect(gain).connect(audio.destination);
      oscillator.start();
      QuarlixWeb.audio = audio;
      QuarlixWeb.oscillator = oscillator;
      QuarlixWeb.gain = gain;
      QuarlixWeb.tone(QuarlixWeb.hz);
    },
    tone: function(hz) {
      QuarlixWeb.hz = hz;
      if (!QuarlixWeb.audio) return;
      const now = QuarlixWeb.audio.currentTime;
      if (hz > 0) QuarlixWeb.oscillator.frequency.setValueAtTime(hz, now);
      QuarlixWeb.gain.gain.setValueAtTime(hz > 0 ? 0.05 : 0, now);
    },
    paint: function() {
      QuarlixWeb.paintRequested = false;
      if (!QuarlixWeb.frame || !QuarlixWeb.context) return;
      QuarlixWeb.image.data.set(HEAPU8.subarray(QuarlixWeb.frame, QuarlixWeb.frame + 640 * 350 * 4));
      QuarlixWeb.frame = 0;
      QuarlixWeb.context.putImageData(QuarlixWeb.image, 0, 0);
      QuarlixWeb.status.pending = false;
      QuarlixWeb.status.painted++;
    },
    // Places and sizes go over in sixteenths of a CSS pixel, so that the frame pixel under the
    // pointer is found from its exact place, not from a rounded one.
    pointer: function(kind, e) {
      const box = QuarlixWeb.canvas.getBoundingClientRect();
      QuarlixWeb.noteModifiers(e);
      QuarlixWeb.push({kind: kind, x: Math.floor((e.clientX - box.left) * 16), y: Math.floor((e.clientY - box.top) * 16),
                       width: Math.round(box.width * 16), height: Math.round(box.height * 16), button: e.button});
    },
    // Keys that the browser would otherwise act on (scrolling, leaving the page by Tab, going
    // back by Backspace) go to the program alone.
    keepsKey: function(e) {
      if (e.metaKey) return false;
      if (e.ctrlKey) return e.key.length === 1;
      return e.key.length === 1 || /^(Enter|Tab|Backspace|Escape|Arrow|Page|Home|End|Insert|Delete|F[1-4]$|F[6-9]$|F10$)/.test(e.key);
    },
    listeners: [],
    channel: null,      // what a yield returns through
    channelWake: null,
    on: function(target, type, handler) {
      target.addEventListener(type, handler);
      QuarlixWeb.listeners.push([target, type, handler]);
    },
    listen: function() {
      if (QuarlixWeb.listeners.length) return;
      const canvas = QuarlixWeb.canvas;
      QuarlixWeb.on(canvas, 'pointermove', (e) => QuarlixWeb.pointer(1, e));
      QuarlixWeb.on(canvas, 'pointerdown', (e) => {
        QuarlixWeb.startAudio();
        canvas.setPointerCapture(e.pointerId);
        QuarlixWeb.pointer(2, e);
        e.preventDefault();
      });
      QuarlixWeb.on(canvas, 'pointerup', (e) => QuarlixWeb.pointer(3, e));
      QuarlixWeb.on(canvas, 'contextmenu', (e) => e.preventDefault());
      const modifierKey = (e, down) => {
        if (e.code === 'ShiftLeft') QuarlixWeb.shiftLeft = down;
        if (e.code === 'ShiftRight') QuarlixWeb.shiftRight = down;
        QuarlixWeb.noteModifiers(e);
      };
      QuarlixWeb.on(window, 'keydown', (e) => {
        if (e.target instanceof HTMLInputElement || e.target instanceof HTMLButtonElement) return;
        QuarlixWeb.startAudio();
        modifierKey(e, true);
        if (!QuarlixWeb.keepsKey(e)) return;
        e.preventDefault();
        QuarlixWeb.push({kind: 4, key: e.key, modifiers: QuarlixWeb.modifiers});
      });
      QuarlixWeb.on(window, 'keyup', (e) => modifierKey(e, false));
      QuarlixWeb.on(window, 'blur', () => {
        QuarlixWeb.shiftLeft = QuarlixWeb.shiftRight = false;
        QuarlixWeb.modifiers &= ~15;
      });
    },
    // Once the program has waited, its code runs again from the browser's events, not from the
    // start-up's call of main: main's return and exit() arrive here, through Asyncify.
    watchEnd: function() {
      if (Asyncify.asyncPromiseHandlers) return;
      const ended = (error) => {
        if (!(error instanceof ExitStatus)) throw error;
      };
      Asyncify.asyncPromiseHandlers = {
        resolve: (status) => {
          try {
            exit(status);
          } catch (error) {
            ended(error);
          }
        },
        reject: ended,
      };
    },
    unlisten: function() {
      QuarlixWeb.listeners.forEach((l) => l[0].removeEventListener(l[1], l[2]));
      QuarlixWeb.listeners = [];
    },
  },

  $QuarlixWeb__postset: 'QuarlixWeb.status = Module["quarlixStatus"] = Module["quarlixStatus"] || ' +
                        '{waiting: false, pending: false, painted: 0, delayedMs: 0};',

  quarlix_web_open__deps: ['$QuarlixWeb'],
  quarlix_web_open: function() {
    const canvas = Module['canvas'] || document.getElementById('screen');
    if (!canvas) return 0;
    QuarlixWeb.canvas = canvas;
    canvas.width = 640;
    canvas.height = 350;
    QuarlixWeb.context = canvas.getContext('2d');
    QuarlixWeb.image = QuarlixWeb.context.createImageData(640, 350);
    QuarlixWeb.listen();
    QuarlixWeb.watchEnd();
    return 1;
  },

  quarlix_web_close__deps: ['$QuarlixWeb'],
  quarlix_web_close: function() {
    QuarlixWeb.paint();  // the last picture stays on the canvas
    QuarlixWeb.tone(0);
    QuarlixWeb.unlisten();
    if (QuarlixWeb.audio) QuarlixWeb.audio.close();
    QuarlixWeb.audio = null;
  },

  quarlix_web_next_event__deps: ['$QuarlixWeb'],
  quarlix_web_next_event: function(fields, key, keySize) {
    const e = QuarlixWeb.queue.shift();
    if (!e) return 0;
    const f = fields >> 2;
    if (e.kind === 4) {
      HEAP32[f + 5] = e.modifiers;
      stringToUTF8(e.key, key, keySize);
    } else {
      HEAP32[f] = e.x;
      HEAP32[f + 1] = e.y;
      HEAP32[f + 2] = e.width;
      HEAP32[f + 3] = e.height;
      HEAP32[f + 4] = e.button;
    }
    return e.kind;
  },

  quarlix_web_modifiers__deps: ['$QuarlixWeb'],
  quarlix_web_modifiers: function() { return QuarlixWeb.modifiers; },

  quarlix_web_present__deps: ['$QuarlixWeb'],
  quarlix_web_present: function(rgba) {
    QuarlixWeb.frame = rgba;
    QuarlixWeb.status.pending = true;
    if (!QuarlixWeb.paintRequested) {
      QuarlixWeb.paintRequested = true;
      requestAnimationFrame(QuarlixWeb.paint);
    }
  },

  quarlix_web_wait__deps: ['$QuarlixWeb'],
  quarlix_web_wait: function(ms, forInput) {
    return Asyncify.handleSleep((wakeUp) => {
      if (QuarlixWeb.queue.length) {
        wakeUp();
        return;
      }
      QuarlixWeb.wake = wakeUp;
      QuarlixWeb.waitStart = performance.now();
      QuarlixWeb.status.waiting = forInput !== 0;
      QuarlixWeb.status.heapBytes = HEAP8.length;
      QuarlixWeb.timer = setTimeout(QuarlixWeb.resume, ms);
    });
  },

  // A long piece of work lets the browser paint what it drew so far and handle its events. A
  // message comes back at once, where a chain of zero timeouts would be held back 4 ms each.
  quarlix_web_yield__deps: ['$QuarlixWeb'],
  quarlix_web_yield: function() {
    return Asyncify.handleSleep((wakeUp) => {
      if (QuarlixWeb.frame) QuarlixWeb.paint();
      if (!QuarlixWeb.channel) {
        QuarlixWeb.channel = new MessageChannel();
        QuarlixWeb.channel.port1.onmessage = () => QuarlixWeb.channelWake();
      }
      QuarlixWeb.channelWake = wakeUp;
      QuarlixWeb.channel.port2.postMessage(0);
    });
  },

  quarlix_web_sound__deps: ['$QuarlixWeb'],
  quarlix_web_sound: function(hz) { QuarlixWeb.tone(hz); },

  quarlix_web_time_of_day: function(fields) {
    const now = new Date();
    const f = fields >> 2;
    HEAP32[f] = now.getHours();
    HEAP32[f + 1] = now.getMinutes();
    HEAP32[f + 2] = now.getSeconds();
    HEAP32[f + 3] = Math.floor(now.getMilliseconds() / 10);
  },
});
