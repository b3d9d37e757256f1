// The page's side of the web host (hosts/web/WebPage.cpp calls Module.page): the canvas,
// the keys, the pointer and the gamepad queued for the host, Web Audio, the game folder
// in IndexedDB, the screens between two runs, and the test hook.
"use strict";

// KeyboardEvent.code to the PC keyboard's set-1 make code; [make, 1] is sent behind 0xE0.
const kKeys = (() => {
  const keys = {
    Escape: 0x01, Minus: 0x0c, Equal: 0x0d, Backspace: 0x0e, Tab: 0x0f, BracketLeft: 0x1a,
    BracketRight: 0x1b, Enter: 0x1c, ControlLeft: 0x1d, Semicolon: 0x27, Quote: 0x28,
    Backquote: 0x29, ShiftLeft: 0x2a, Backslash: 0x2b, Comma: 0x33, Period: 0x34, Slash: 0x35,
    ShiftRight: 0x36, NumpadMultiply: 0x37, AltLeft: 0x38, Space: 0x39, CapsLock: 0x3a,
    NumLock: 0x45, ScrollLock: 0x46, Numpad7: 0x47, Numpad8: 0x48, Numpad9: 0x49,
    NumpadSubtract: 0x4a, Numpad4: 0x4b, Numpad5: 0x4c, Numpad6: 0x4d, NumpadAdd: 0x4e,
    Numpad1: 0x4f, Numpad2: 0x50, Numpad3: 0x51, Numpad0: 0x52, NumpadDecimal: 0x53,
    IntlBackslash: 0x56, F11: 0x57, F12: 0x58,
    NumpadEnter: [0x1c, 1], ControlRight: [0x1d, 1], NumpadDivide: [0x35, 1], AltRight: [0x38, 1],
    Home: [0x47, 1], ArrowUp: [0x48, 1], PageUp: [0x49, 1], ArrowLeft: [0x4b, 1],
    ArrowRight: [0x4d, 1], End: [0x4f, 1], ArrowDown: [0x50, 1], PageDown: [0x51, 1],
    Insert: [0x52, 1], Delete: [0x53, 1],
  };
  "qwertyuiop".split("").forEach((c, i) => { keys["Key" + c.toUpperCase()] = 0x10 + i; });
  "asdfghjkl".split("").forEach((c, i) => { keys["Key" + c.toUpperCase()] = 0x1e + i; });
  "zxcvbnm".split("").forEach((c, i) => { keys["Key" + c.toUpperCase()] = 0x2c + i; });
  "1234567890".split("").forEach((c, i) => { keys["Digit" + c] = 0x02 + i; });
  for (let f = 1; f <= 10; ++f) keys["F" + f] = 0x3a + f;
  for (const code in keys) if (!Array.isArray(keys[code])) keys[code] = [keys[code], 0];
  return keys;
})();

// The US key that types a letter or digit: a key of the main block types what the
// player's layout prints on it (an AZERTY A is the PC's A).
function usKeyTyping(character) {
  const c = character.toLowerCase();
  if (c >= "a" && c <= "z") return kKeys["Key" + c.toUpperCase()];
  if (c >= "0" && c <= "9") return kKeys["Digit" + c];
  return null;
}

const kInput = { key: 1, pointer: 2, button: 3, stick: 4, stickButton: 5, stickPresent: 6 };
const kRate = 48000;

function describeError(error) {
  if (!error) return "unknown error";
  if (error.name && error.message) return error.name + ": " + error.message;
  return String(error.message || error.name || error);
}

function makePage() {
  const box = document.getElementById("box");
  const canvas = document.getElementById("picture");
  const context = canvas.getContext("2d");
  const image = context.createImageData(320, 200);
  const panel = document.getElementById("panel");
  const message = document.getElementById("message");
  const queue = [];
  const pressed = new Map();  // KeyboardEvent.code -> the make code it pressed
  let wake = null;            // ends the host's sleep early
  let fs = null;
  let storageRefused = false;
  let loaded = [];            // [name, bytes] the player loaded, for the next run
  let panelDone = null;
  const pad = { present: false, x: 0, y: 0, buttons: [false, false] };

  function push(kind, a, b, c) {
    queue.push([kind, a | 0, b | 0, c | 0]);
    if (wake) wake(1);
  }

  // --- sound: starts on the first click or key, as browsers allow -----------------------
  const audio = {
    context: null,
    nextTime: 0,
    heardUntilMs: 0,  // before the context runs: what was written counts as heard by then
    // The context is made at once; it runs from the first click or key (or at once,
    // where the browser lets pages sound without one).
    open() {
      if (typeof AudioContext !== "function") return false;
      try {
        // "playback": the output's larger periods wake the renderer's and the audio
        // service's threads half as often as "interactive" (some 40 ms more latency
        // behind the page's own 100 ms queue; in Chromium about 1 % of a core less).
        this.context = new AudioContext({ sampleRate: kRate, latencyHint: "playback" });
      } catch (error) {
        page.say("No sound: " + describeError(error));
        return false;
      }
      return true;
    },
    start() {
      if (this.context && this.context.state === "suspended") this.context.resume();
    },
    running() { return this.context && this.context.state === "running"; },
    queuedFrames() {
      if (this.running()) return Math.max(0, Math.round((this.nextTime - this.context.currentTime) * kRate));
      return Math.max(0, Math.round((this.heardUntilMs - performance.now()) * kRate / 1000));
    },
    write(samples, frames) {
      if (!this.running()) {
        this.heardUntilMs = Math.max(this.heardUntilMs, performance.now()) + frames * 1000 / kRate;
        return;
      }
      const buffer = this.context.createBuffer(2, frames, kRate);
      const left = buffer.getChannelData(0), right = buffer.getChannelData(1);
      for (let i = 0; i < frames; ++i) {
        left[i] = samples[2 * i] / 32768;
        right[i] = samples[2 * i + 1] / 32768;
      }
      const source = this.context.createBufferSource();
      source.buffer = buffer;
      source.connect(this.context.destination);
      const at = Math.max(this.nextTime, this.context.currentTime);
      source.start(at);
      this.nextTime = at + frames / kRate;
    },
    clear() { this.nextTime = 0; this.heardUntilMs = 0; },
  };

  // --- MIDI: the first output Web MIDI grants, asked for when the page loads ------------
  const midi = {
    output: null,
    ask() {
      if (!navigator.requestMIDIAccess) return;
      navigator.requestMIDIAccess({ sysex: false }).then(access => {
        const pick = () => { midi.output = Array.from(access.outputs.values())[0] || null; };
        pick();
        access.onstatechange = pick;
      }, () => { /* not granted: the MPU-401 is absent */ });
    },
    ready() { return midi.output !== null; },
    send(bytes) {
      try {
        midi.output.send(bytes);
      } catch (error) {
        midi.output = null;  // gone: absent from the next start on
      }
    },
  };
  midi.ask();

  // --- input ----------------------------------------------------------------------------
  function onKey(event) {
    if (!panel.hidden || event.target.closest("footer")) return;  // the page's own controls
    audio.start();
    const down = event.type === "keydown";
    // F11 is the page's, as it is the window's: the picture fills the screen, or no longer.
    if (event.code === "F11") {
      event.preventDefault();
      if (down && !event.repeat) toggleFullscreen();
      return;
    }
    let key = down ? kKeys[event.code] : pressed.get(event.code);
    if (!key) return;
    // Whatever the front-end takes is the front-end's: no scrolling, no browser keys.
    event.preventDefault();
    if (down && event.repeat) return;  // the machine's keyboard repeats on its own
    if (down) {
      if (key[1] === 0 && event.key.length === 1) key = usKeyTyping(event.key) || key;
      pressed.set(event.code, key);
    } else {
      pressed.delete(event.code);
    }
    push(kInput.key, key[0], key[1], down ? 1 : 0);
  }
  function pointerAt(event) {
    const r = box.getBoundingClientRect();
    push(kInput.pointer, Math.floor(event.clientX - r.left), Math.floor(event.clientY - r.top));
  }
  const kButtons = [0, 2, 1];  // the browser's left, middle, right to the driver's 0, 2, 1
  function onPointer(event) {
    if (!panel.hidden) return;
    audio.start();
    pointerAt(event);
    if (event.type === "pointermove") return;
    event.preventDefault();
    const button = kButtons[event.button];
    if (button === undefined) return;
    if (event.type === "pointerdown") box.setPointerCapture(event.pointerId);
    push(kInput.button, button, event.type === "pointerdown" ? 1 : 0);
  }
  // Gamepads are looked for from the player's first key, click or touch on (the moment
  // sound may start too): a page that listens for them, or asks for them once, has the
  // browser poll the system's gamepads from then on (Chromium: 60 times a second, over
  // 1 % of a core of its own), which a page left waiting should not cost.
  let watchingGamepads = false;
  function watchGamepads() {
    if (watchingGamepads) return;
    watchingGamepads = true;
    for (const type of ["keydown", "pointerdown"]) document.removeEventListener(type, watchGamepads, true);
      if (wake) wake(1);  // one plugged in already is taken at the next look
  }
  for (const type of ["keydown", "pointerdown"]) document.addEventListener(type, watchGamepads, true);
  function connectedGamepad() {
    if (!watchingGamepads) return undefined;
    const pads = navigator.getGamepads ? navigator.getGamepads() : [];
    return Array.from(pads || []).find(p => p && p.connected);
  }
  function pollGamepad() {
    const gamepad = connectedGamepad();
    if (!!gamepad !== pad.present) {
      pad.present = !!gamepad;
      queue.push([kInput.stickPresent, pad.present ? 1 : 0, 0, 0]);
    }
    if (!gamepad) return;
    const x = Math.round((gamepad.axes[0] || 0) * 100), y = Math.round((gamepad.axes[1] || 0) * 100);
    if (x !== pad.x || y !== pad.y) {
      pad.x = x; pad.y = y;
      queue.push([kInput.stick, x, y, 0]);
    }
    for (let b = 0; b < 2; ++b) {
      const down = !!(gamepad.buttons[b] && gamepad.buttons[b].pressed);
      if (down !== pad.buttons[b]) {
        pad.buttons[b] = down;
        queue.push([kInput.stickButton, b, down ? 1 : 0, 0]);
      }
    }
  }
  document.addEventListener("keydown", onKey);
  document.addEventListener("keyup", onKey);
  for (const type of ["pointermove", "pointerdown", "pointerup"]) box.addEventListener(type, onPointer);
  box.addEventListener("contextmenu", event => event.preventDefault());

  // --- files ----------------------------------------------------------------------------
  function download(name) {
    const bytes = page.gameFile(name);
    if (!bytes) {
      page.say("There is no " + name + " yet.");
      return;
    }
    const link = document.createElement("a");
    link.href = URL.createObjectURL(new Blob([bytes], { type: "application/octet-stream" }));
    link.download = name;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 1000);
  }
  document.getElementById("save-param").addEventListener("click", () => download("param.dat"));
  document.getElementById("save-score").addEventListener("click", () => download("score.dat"));
  document.getElementById("load").addEventListener("change", async event => {
    const taken = [];
    for (const file of event.target.files) {
      const name = file.name.toLowerCase();
      if (name !== "param.dat" && name !== "score.dat") {
        page.say(file.name + " is neither param.dat nor score.dat: not loaded.");
        return;
      }
      taken.push([name, new Uint8Array(await file.arrayBuffer())]);
    }
    loaded = loaded.concat(taken);
    page.say("Loaded " + taken.map(t => t[0]).join(" and ") + ": the front-end's next start reads it.");
    event.target.value = "";
  });
  function toggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen();
    } else if (box.requestFullscreen) {
      box.requestFullscreen().catch(error => page.say(describeError(error)));
    }
  }
  document.getElementById("fullscreen").addEventListener("click", toggleFullscreen);

  const page = {
    // A file of the game folder as it is now, or null.
    gameFile(name) {
      try {
        return fs.readFile("/game/" + name);
      } catch (error) {
        return null;
      }
    },
    boxSize() { return [box.clientWidth, box.clientHeight]; },
    placePicture(x, y, w, h) {
      // From the page's navigation to its first picture (bench/web_page.py reads it).
      if (window.frontendFirstPictureMs === undefined) window.frontendFirstPictureMs = performance.now();
      Object.assign(canvas.style, { left: x + "px", top: y + "px", width: w + "px", height: h + "px" });
      canvas.hidden = false;
      document.getElementById("loading").hidden = true;
      document.body.dataset.state = "running";
    },
    drawPicture(rgba) {
      image.data.set(rgba);
      context.putImageData(image, 0, 0);
      if (window.frontendTest) window.frontendTest.pictures += 1;
    },
    // At the start of a run: whether a gamepad is there (the machine's stick A from the
    // start); its stick and buttons go to the run as they stand at the first look.
    gamepadAtStart() {
      pad.present = !!connectedGamepad();
      pad.x = pad.y = 0;
      pad.buttons = [false, false];
      return pad.present;
    },
    takeInput(heap, at, most) {
      pollGamepad();
      const n = Math.min(most, queue.length);
      for (let i = 0; i < n; ++i) heap.set(queue[i], at + 4 * i);
      queue.splice(0, n);
      return n;
    },
    sleep(ms, wakeUp) {
      const timer = setTimeout(() => { wake = null; wakeUp(0); }, ms);
      wake = byInput => { wake = null; clearTimeout(timer); wakeUp(byInput); };
      if (queue.length > 0) wake(1);
    },
    openStorage(FS, IDBFS, folder, done) {
      fs = FS;
      FS.mkdir(folder);
      const refused = error => {
        storageRefused = true;
        try { FS.unmount(folder); } catch (ignored) { /* never mounted */ }
        done("This browser keeps no files for this page (" + describeError(error) +
             "): the table lasts until the page is closed.");
      };
      try {
        if (!window.indexedDB) throw new Error("no IndexedDB");
        FS.mount(IDBFS, {}, folder);
        FS.syncfs(true, error => (error ? refused(error) : done("")));
      } catch (error) {
        refused(error);
      }
    },
    saveStorage(FS, done) {
      if (storageRefused || !fs) { done(); return; }
      FS.syncfs(false, error => {
        if (error) page.say("The browser did not keep the files: " + describeError(error));
        done();
      });
    },
    placeLoadedFiles(FS, folder) {
      if (loaded.length === 0) return 0;
      for (const [name, bytes] of loaded) FS.writeFile(folder + "/" + name, bytes);
      loaded = [];
      return 1;
    },
    say(line) { message.textContent = line; if (line) console.info(line); },
    fetchFiles(FS, names, folder, done) {
      const list = names.split(",").filter(n => n);
      Promise.all(list.map(name => fetch(name).then(r => {
        if (!r.ok) throw new Error(name + ": " + r.status);
        return r.arrayBuffer();
      }).then(data => FS.writeFile(folder + "/" + name.split("/").pop(), new Uint8Array(data)))))
        .then(() => done(true), error => { page.say(describeError(error)); done(false); });
    },
    testRunDone(FS, code, folder) {
      const files = [];
      const walk = path => {
        for (const name of FS.readdir(path)) {
          if (name === "." || name === "..") continue;
          const full = path + "/" + name;
          if (FS.isDir(FS.stat(full).mode)) walk(full); else files.push(full);
        }
      };
      if (folder) walk(folder);
      walk("/test/game");
      Object.assign(window.frontendTest, {
        done: true, code, files,
        read(path) {
          const bytes = FS.readFile(path);
          let text = "";
          for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
          return btoa(text);
        },
      });
    },
    showPanel(state, title, text, score, button, done) {
      document.body.dataset.state = state;
      document.getElementById("panel-title").textContent = title;
      document.getElementById("panel-text").textContent = text;
      document.getElementById("panel-score").textContent = score;
      const go = document.getElementById("panel-button");
      go.textContent = button;
      canvas.hidden = true;
      panel.hidden = false;
      go.focus();
      panelDone = () => {
        panel.hidden = true;
        panelDone = null;
        document.body.dataset.state = "starting";
        done();
      };
    },
    showStandIn(text, done) {
      const [who, score] = text.split("|");
      page.showPanel("stand-in", "Stand-in game", "Playing " + who + ".", "Score: " + score,
                     "Back to the front-end", done);
    },
    showStopped(text, done) {
      page.showPanel("stopped", "Stopped", text, "", "Start again", done);
    },
    audio,
    midi,
  };
  document.getElementById("panel-button").addEventListener("click", () => { if (panelDone) panelDone(); });
  return page;
}

function startFrontEnd(program) {
  document.body.dataset.state = "loading";
  const params = new URLSearchParams(location.search);
  if (params.get("script")) window.frontendTest = { done: false, pictures: 0 };
  window.Module = {
    page: makePage(),
    print: line => console.log(line),
    printErr: line => console.warn(line),
  };
  const script = document.createElement("script");
  script.src = program + ".js";
  document.body.appendChild(script);
}
