// The web page of KORVITUS: the choice of machine, the screen, the page's
// buttons, the files of the DOS directory, and the host object through
// which the web front end (frontend/web.cpp) reaches the browser.
//
// A link can start a run: #machine=pc|z100, &speed=max|N (iterations a
// second) and &keys=SCRIPT (a key script, percent-encoded where a URL
// needs it) start the machine at once and type the script.
import { encodeIndexedPng } from './png.js';

const MACHINES = { pc: 'IBM PC', z100: 'Zenith Z-100' };
const $ = (id) => document.getElementById(id);
const canvas = $('screen');
const context = canvas.getContext('2d', { alpha: false });

// What the page shows and the tests read.
// times: milliseconds from the page's start to the program's start and
// to the first wait for the visitor, and at each bell [milliseconds from
// the page's start, the program's running time so far (all but its
// sleeps)] (the benchmark reads them).
const status = { state: 'loading', machine: null, script: 'none', exitCode: null, bells: 0, error: null,
                 times: { bells: [] } };
window.korvitus = { status, module: () => mod, cwd: () => cwd };

let mod = null;   // the Emscripten module, once it is compiled
let cwd = null;   // the DOS directory: /pc or /z100, kept in IndexedDB
const moduleReady = createKorvitus({
  noInitialRun: true,
  host: makeHost(),
  print: (text) => console.log(text),
  printErr: (text) => console.warn(text),
  onAbort: (what) => fail(what),
}).then((m) => (mod = m));

// Calls an export of the front end with numbers, strings (on the stack:
// key names and file names are short) and byte arrays (on the heap: a
// link's key script can be long); `result` 'string' reads a string back.
// (Emscripten's own ccall takes any call made while the program sleeps
// for one that went to sleep.)
function call(name, result, ...args) {
  const saved = mod.stackSave();
  const allocated = [];
  try {
    const values = args.map((a) => {
      if (typeof a === 'number') return a;
      if (typeof a === 'string') {
        const size = mod.lengthBytesUTF8(a) + 1;
        const at = mod.stackAlloc(size);
        mod.stringToUTF8(a, at, size);
        return at;
      }
      const at = mod._malloc(Math.max(1, a.length));
      allocated.push(at);
      mod.HEAPU8.set(a, at);
      return at;
    });
    const r = mod[`_${name}`](...values);
    return result === 'string' ? (r ? mod.UTF8ToString(r) : null) : r;
  } finally {
    mod.stackRestore(saved);
    for (const at of allocated) mod._free(at);
  }
}

// ---- the link

// Percent-encoded bytes and plain characters (as UTF-8) to the bytes of a
// key script, as the headless front end reads them from a file.
function scriptBytes(text) {
  const out = [];
  const utf8 = new TextEncoder();
  for (let i = 0; i < text.length;) {
    if (text[i] === '%' && /^[0-9a-fA-F]{2}$/.test(text.substr(i + 1, 2))) {
      out.push(parseInt(text.substr(i + 1, 2), 16));
      i += 3;
    } else {
      const ch = String.fromCodePoint(text.codePointAt(i));
      out.push(...utf8.encode(ch));
      i += ch.length;
    }
  }
  return new Uint8Array(out);
}

function linkRequest() {
  const fields = {};
  for (const part of location.hash.replace(/^#/, '').split('&')) {
    if (!part) continue;
    const at = part.indexOf('=');
    fields[at < 0 ? part : part.slice(0, at)] = at < 0 ? '' : part.slice(at + 1);
  }
  return fields;
}

// ---- the host: what the web front end asks of the browser

function makeHost() {
  // A sleeping program goes on from a callback of the page. When it is
  // switched off its stack is thrown away with 'unwind'.
  const resume = (wakeUp) => running(() => {
    try {
      wakeUp();
    } catch (e) {
      if (e !== 'unwind') fail(e);
    }
  });
  // The browser's own yield lets input and drawing run and then goes on
  // first; elsewhere a message to itself, which timers' clamping does not
  // slow down.
  const channel = new MessageChannel();
  let yielded = null;
  const goOn = () => {
    const wakeUp = yielded;
    yielded = null;
    if (wakeUp) resume(wakeUp);
  };
  channel.port1.onmessage = goOn;
  const browserYield = globalThis.scheduler && scheduler.yield ? () => scheduler.yield().then(goOn) : null;
  return {
    yield(wakeUp) {
      yielded = wakeUp;
      if (browserYield) browserYield();
      else channel.port2.postMessage(null);
    },
    rest(ms, untilKey, wakeUp) {
      const r = { untilKey, done: false };
      r.finish = () => {
        if (r.done) return;
        r.done = true;
        clearTimeout(r.timer);
        if (resting === r) resting = null;
        resume(wakeUp);
      };
      r.timer = setTimeout(r.finish, ms);
      resting = r;
    },
    frame: drawFrame,
    tone: playTone,
    waiting(on) {
      if (on && status.times.waited === undefined) status.times.waited = performance.now();
      setState(on ? 'waiting' : 'running');
    },
    scriptDone() {
      status.script = 'done';
      showStatus();
    },
    png(pixels, width, height, palette, name, extras) {
      encodeIndexedPng(width, height, pixels, palette, extras)
        .then((bytes) => (name ? writeScreenFile(name, bytes) : download(screenshotName(), bytes, 'image/png')))
        .catch(fail);
    },
    switchedOff(code) {
      status.exitCode = code;
      setState('ended');
      storeFiles().catch(fail);
    },
  };
}

let resting = null;  // the program's rest, which a typed key may end early

// The program runs until it sleeps again: its running time is summed.
let busy = 0, runningSince = null;
function running(run) {
  runningSince = performance.now();
  try {
    run();
  } finally {
    busy += performance.now() - runningSince;
    runningSince = null;
  }
}

function keyTyped() {
  if (resting && resting.untilKey) queueMicrotask(resting.finish);
}

// ---- the screen

let image = null;
function drawFrame(pixels, width, height, palette) {
  if (canvas.width !== width || canvas.height !== height || !image) {
    canvas.width = width;
    canvas.height = height;
    image = context.createImageData(width, height);
  }
  const colours = new Uint32Array(palette.length);  // RGBA in memory order
  palette.forEach((rgb, i) => (colours[i] = 0xff000000 | ((rgb & 0xff) << 16) | (rgb & 0xff00) | ((rgb >>> 16) & 0xff)));
  const out = new Uint32Array(image.data.buffer);
  for (let i = 0; i < out.length; i++) out[i] = colours[pixels[i]];
  context.putImageData(image, 0, 0);
}

// ---- the bell: the period's BIOS beep, a square wave of about 896 Hz

let audio = null;
function wakeAudio() {
  try {
    if (!audio) audio = new AudioContext();
    if (audio.state === 'suspended') audio.resume();
  } catch (e) {
    audio = null;
  }
}
function playTone(seconds) {
  status.bells++;
  const now = performance.now();
  status.times.bells.push([now, busy + (runningSince === null ? 0 : now - runningSince)]);
  if (!audio || audio.state !== 'running') return;
  const t = audio.currentTime, ramp = 0.004, level = 0.06;
  const osc = audio.createOscillator(), gain = audio.createGain();
  osc.type = 'square';
  osc.frequency.value = 896;
  gain.gain.setValueAtTime(0, t);
  gain.gain.linearRampToValueAtTime(level, t + ramp);
  gain.gain.setValueAtTime(level, t + seconds - ramp);
  gain.gain.linearRampToValueAtTime(0, t + seconds);
  osc.connect(gain).connect(audio.destination);
  osc.start(t);
  osc.stop(t + seconds);
}
// Browsers start sound only after the visitor has done something.
for (const type of ['pointerdown', 'keydown']) window.addEventListener(type, wakeAudio, { capture: true });

// ---- status and buttons

function setState(state) {
  status.state = state;
  showStatus();
}

function showStatus() {
  const name = MACHINES[status.machine] || '';
  const text = {
    loading: 'Loading...',
    choosing: '',
    starting: `Switching the ${name} on...`,
    running: 'Computing. Keys typed on the screen go to the machine.',
    waiting: 'Waiting for a key: click the screen and type.',
    ended: `The program has ended (exit code ${status.exitCode}). Restart to run it again.`,
    failed: `The machine stopped: ${status.error}`,
  }[status.state];
  const typing = status.script === 'typing' && (status.state === 'running' || status.state === 'waiting');
  $('status').textContent = typing ? "Typing the link's keys..." : text;
  const on = mod && (status.state === 'running' || status.state === 'waiting');
  for (const id of ['slower', 'faster', 'shot']) $(id).disabled = !on && id !== 'shot';
  if (on) $('speed').textContent = call('web_speed_name', 'string');
  refreshFiles();
}

function fail(what) {
  status.error = String(what && what.message ? what.message : what);
  console.error(what);
  setState('failed');
}

let shots = Number(localStorage.getItem('korvitus.shots') || 0);
function screenshotName() {
  shots++;
  localStorage.setItem('korvitus.shots', String(shots));
  return `korvitus-${String(shots).padStart(3, '0')}.png`;
}

function download(name, bytes, type) {
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

$('slower').onclick = () => {
  call('web_speed_step', 'number', -1);
  showStatus();
};
$('faster').onclick = () => {
  call('web_speed_step', 'number', 1);
  showStatus();
};
$('full').onclick = () => {
  const box = $('screen-box');
  if (document.fullscreenElement) document.exitFullscreen();
  else box.requestFullscreen().then(() => canvas.focus()).catch(() => {});
};
$('shot').onclick = () => {
  if (mod) call('web_screenshot', 'number');
};
$('restart').onclick = () => {
  const stay = status.state === 'running' && !confirm('The machine is computing. Switch it off and choose again?');
  if (!stay) location.replace(location.pathname + location.search);
};
canvas.addEventListener('pointerdown', () => canvas.focus());

canvas.addEventListener('keydown', (e) => {
  if (status.state !== 'running' && status.state !== 'waiting') return;
  const mods = (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0) | (e.metaKey ? 8 : 0);
  if (call('web_key', 'number', e.key, e.code, mods) > 0) {
    e.preventDefault();
    keyTyped();
  }
});

// A new link on the same page starts anew.
window.addEventListener('hashchange', () => location.reload());

// ---- the files of the DOS directory

// One store to IndexedDB at a time, and the page's own changes to the
// files only between them: a store takes the directory as it is when it
// begins, in one transaction, which a closed tab or a reload either
// completes or undoes.
let storeChain = Promise.resolve();
function queueStores(IDBFS) {
  const syncfs = IDBFS.syncfs;
  IDBFS.syncfs = (mount, populate, callback) => {
    storeChain = storeChain.then(
      () =>
        new Promise((done) =>
          syncfs(mount, populate, (err) => {
            done();
            callback(err);
            refreshFiles();
          })
        )
    );
  };
}

function syncfs(populate) {
  return new Promise((resolve, reject) => mod.FS.syncfs(populate, (err) => (err ? reject(err) : resolve())));
}
const storeFiles = () => syncfs(false);

function changeFiles(change) {
  const changed = storeChain.then(change);
  storeChain = changed.catch(() => {});
  return changed.then(storeFiles);
}

function dirEntries() {
  if (!mod || !cwd) return [];
  const FS = mod.FS;
  return FS.readdir(cwd)
    .filter((n) => n !== '.' && n !== '..')
    .map((name) => ({ name, stat: FS.stat(`${cwd}/${name}`) }))
    .filter((e) => FS.isFile(e.stat.mode))
    .sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
}

function findFile(dosName) {
  const want = dosName.toUpperCase();
  const e = dirEntries().find((f) => f.name.toUpperCase() === want);
  return e ? e.name : null;
}

// The program's copies in the making (KORVITUS.$$$, .$01 to .$99 of a
// picture, KORVITUS.CF$, .C01 to .C99 of the configuration) are its own
// while it runs.
const WORK_FILE = /^KORVITUS\.(\$\$\$|\$[0-9][0-9]|CF\$|C[0-9][0-9])$/i;

// The list is made anew only when what it shows has changed, so that a
// button is not taken away under the pointer.
let listed = '';
function refreshFiles() {
  const list = $('file-list');
  if (!list || !cwd) return;
  const on = status.state === 'running' || status.state === 'waiting';
  const entries = dirEntries();
  const shown = JSON.stringify([on, entries.map((e) => [e.name, e.stat.size, Number(e.stat.mtime)])]);
  if (shown === listed) return;
  listed = shown;
  list.replaceChildren(
    ...entries.map(({ name, stat }) => {
      const row = document.createElement('tr');
      const cell = (text, cls) => {
        const td = document.createElement('td');
        td.textContent = text;
        if (cls) td.className = cls;
        row.append(td);
        return td;
      };
      cell(name, 'name');
      cell(String(stat.size), 'size');
      cell(new Date(stat.mtime).toLocaleString());
      const actions = cell('');
      const get = document.createElement('button');
      get.textContent = 'Download';
      get.onclick = () => download(name, mod.FS.readFile(`${cwd}/${name}`), 'application/octet-stream');
      const del = document.createElement('button');
      del.textContent = 'Delete';
      del.disabled = on && WORK_FILE.test(name);
      del.onclick = () => {
        if (confirm(`Delete ${name}?`)) changeFiles(() => mod.FS.unlink(`${cwd}/${name}`)).catch(fail);
      };
      actions.append(get, del);
      row.dataset.name = name;
      return row;
    })
  );
}

function note(text, refused) {
  const n = $('files-note');
  n.textContent = text;
  n.classList.toggle('refused', !!refused);
}

$('upload').onchange = async (e) => {
  const input = e.target;
  const added = [], refused = [];
  for (const file of Array.from(input.files)) {
    const dosName = call('web_upload_name', 'string', file.name);
    if (!dosName) {
      refused.push(call('web_upload_refusal', 'string'));
      continue;
    }
    const bytes = new Uint8Array(await file.arrayBuffer());
    await changeFiles(() => {
      const old = findFile(dosName);
      if (old && old !== dosName) mod.FS.unlink(`${cwd}/${old}`);
      mod.FS.writeFile(`${cwd}/${dosName}`, bytes);
    });
    added.push(dosName);
  }
  input.value = '';
  note([added.length ? `Added ${added.join(', ')}.` : '', ...refused].filter(Boolean).join(' '), refused.length > 0);
  refreshFiles();
};

// The program writes its files while it runs.
setInterval(refreshFiles, 1000);

// {screen FILE} of a link's script: the PNG joins the directory.
function writeScreenFile(name, bytes) {
  if (!name || /[\/\\:\0]/.test(name) || name === '.' || name === '..') {
    console.warn(`{screen ${name}}: not a name in the directory`);
    return Promise.resolve();
  }
  return changeFiles(() => mod.FS.writeFile(`${cwd}/${name}`, bytes));
}

// ---- switching the machine on

async function start(machine, speed, script) {
  status.machine = machine;
  status.script = script.length ? 'typing' : 'none';
  localStorage.setItem('korvitus.machine', machine);
  $('choice').hidden = true;
  $('machine').hidden = false;
  $('files').hidden = false;
  $('files-where').textContent = `of the ${MACHINES[machine]}`;
  setState('starting');
  await moduleReady;
  const FS = mod.FS;
  queueStores(FS.filesystems.IDBFS);
  cwd = `/${machine}`;
  FS.mkdir(cwd);
  FS.mount(FS.filesystems.IDBFS, {}, cwd);
  await syncfs(true);
  if (!findFile('KORVITUS.CFG')) {
    FS.writeFile(`${cwd}/KORVITUS.CFG`, FS.readFile(`/defaults/${machine}/KORVITUS.CFG`));
    await storeFiles();
  }
  FS.chdir(cwd);
  if (script.length) call('web_script', null, script, script.length);
  canvas.focus();
  setState('running');
  status.times.main = performance.now();
  running(() => mod.callMain([machine, speed]));
  showStatus();  // the pace is the program's from now on
}

function showChoice(why, speed = 'max', script = new Uint8Array(0)) {
  setState('choosing');
  $('choice').hidden = false;
  $('choice-note').textContent = why || '';
  const last = localStorage.getItem('korvitus.machine');
  for (const b of document.querySelectorAll('#choice button')) {
    b.onclick = () => start(b.dataset.machine, speed, script).catch(fail);
    if (b.dataset.machine === last) b.focus();
  }
}

const link = linkRequest();
const speed = link.speed || 'max';
if (!/^(max|[1-9][0-9]{0,9})$/.test(speed)) {
  showChoice(`The link's speed '${speed}' is neither max nor a whole number of iterations a second.`);
} else if (link.machine in MACHINES) {
  start(link.machine, speed, scriptBytes(link.keys || '')).catch(fail);
} else if (link.machine !== undefined || link.keys !== undefined) {
  const why = link.machine === undefined ? "Choose the machine for the link's keys." : `No machine '${link.machine}' here.`;
  showChoice(why, speed, scriptBytes(link.keys || ''));
} else {
  showChoice();
}
