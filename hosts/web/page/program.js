// The bridge to the program: what its host (web_host.cpp, web_page.cpp)
// asks of the page as Module.page, what the page hands it (keys, pointer
// actions, opened files), and its start once the stored pictures and
// drawings are read.

// What start.js began before this script arrived: the program's code,
// compiled, is instantiated with the runtime's imports once they exist.
// Without it the runtime fetches the code itself.
const start = globalThis.linesketchStart;
if (start) {
  Module.instantiateWasm = (imports, receive) => {
    start.compiled
      .then((code) => WebAssembly.instantiate(code, imports).then((instance) => receive(instance, code)))
      .catch((error) => {
        $('message').textContent = 'linesketch could not start: ' + error;
      });
    return {};
  };
}
let wakeUp = null;
let woken = false;

// A text in the program's memory, for as long as use(address) runs.
function withText(text, use) {
  const size = lengthBytesUTF8(text) + 1;
  const address = _malloc(size);
  stringToUTF8(text, address, size);
  try {
    return use(address);
  } finally {
    _free(address);
  }
}

// A name as the program shows one, its controls and direction marks
// escaped (platform/printable_name.h).
function printable(name) {
  return withText(name, (text) => UTF8ToString(_linesketch_printable_name(text)));
}

// What the page hands the program besides the keys, by HostAction::Kind
// (platform/host_action.h).
const actions = { undo: 0, redo: 1, press: 2, drag: 3, release: 4, mark: 5 };

function act(kind, x = 0, y = 0) {
  _linesketch_host_action(actions[kind], x, y);
}

// A key as if typed, by the browser's name for it.
function pressKey(key) {
  withText(key, (text) => _linesketch_page_key(text));
}

// Hands a file's bytes to the program; true when they were a picture,
// which the next session then shows.
function openBytes(fileName, bytes) {
  return withText(fileName, (name) => {
    const data = _malloc(Math.max(1, bytes.length));
    HEAPU8.set(bytes, data);
    // The program reports what it finds wrong with the file.
    const opened = _linesketch_open_picture(name, data, bytes.length);
    _free(data);
    return opened;
  });
}

async function open(file) {
  report('');
  try {
    // One byte more than the largest picture tells a larger file apart.
    const bytes = new Uint8Array(await file.slice(0, (1 << 20) + 1).arrayBuffer());
    if (openBytes(file.name, bytes)) unsaved.next = null;
  } catch (error) {
    report('linesketch: cannot read ' + printable(file.name) + ': ' + error.message);
  }
}

// A kept drawing opens as the same file would. The session it starts
// takes it over: the drawing leaves the list, its record is that
// session's own (rewritten at a change, gone after a save), and it comes
// back to the list if the session ends before a save writes it.
function reopen(drawing) {
  report('');
  if (openBytes(drawing.name, drawing.bytes)) unsaved.next = drawing;
}

Module.page = {
  draw: display.draw,
  // True while the program sleeps with nothing left to do: every key
  // it was given has been handled and shown.
  waiting: false,
  // How often the program was woken, for the idle measurement.
  wakeUps: 0,
  nextEvent() {
    if (woken) {
      woken = false;
      return Promise.resolve();
    }
    Module.page.waiting = true;
    return new Promise((resolve) => { wakeUp = resolve; });
  },
  wake() {
    Module.page.waiting = false;
    if (wakeUp) {
      const resolve = wakeUp;
      wakeUp = null;
      Module.page.wakeUps += 1;
      resolve();
    } else {
      woken = true;
    }
  },
  // Keys go to the program unless the user has moved to one of the
  // page's controls (Shift+Tab, a click).
  onControl() {
    const focused = document.activeElement;
    return focused !== null && focused !== document.body && focused !== canvas;
  },
  started(title) {
    unsaved.started();
    document.title = title;
    document.body.dataset.session = 'running';
    $('ended').hidden = true;
    $('screenshot').disabled = $('where').disabled = false;
    if (Module.page.onControl()) document.activeElement.blur();
    queueMicrotask(describe);
  },
  ended() {
    unsaved.ended();
    // Before the first session only a kept drawing is offered.
    $('ended-line').hidden = document.body.dataset.session === undefined;
    document.body.dataset.session = 'ended';
    $('ended').hidden = false;
    $('screenshot').disabled = $('where').disabled = true;
    canvas.setAttribute('aria-label', 'the drawing screen: linesketch has ended');
    $('again').focus();
  },
  // A save's picture, named as it is kept (NAME.BAS): kept in the browser's
  // storage and listed. Resolves once the storage has it, to why not when it
  // would not take it, or to null; a failed save is reported just after.
  async store(name, bytes) {
    report('');
    const why = await storage.change(name, bytes);
    if (why) return why;
    const known = pictures.bytes.has(name);
    pictures.set(name, bytes);
    if (known) {
      list.changed(name);
    } else {
      list.show();
    }
    announce('SAVED ' + printable(name));
    return null;
  },
  keepDrawing(bytes, segments) {
    unsaved.keep(bytes, segments);
    queueMicrotask(describe);
  },
  forgetDrawing() {
    unsaved.forget();
    queueMicrotask(describe);
  },
  announce: announce,
  // Whether a drawing kept from before waits to be offered.
  hasKept() {
    return unsaved.kept.length > 0;
  },
  // Resolves when every save and kept drawing so far is in the browser's
  // storage.
  whenStored() {
    return storage.pending;
  },
  // What standard error gets, "linesketch: " and all.
  report: report,
  // The rows of the keys' help, as the program gives them, for the tests:
  // { group, inputs, keys, action }.
  keyHelp: () => help.rows,
  prompt: naming.show,
};

// The stored pictures and drawings are taken up while the program
// compiles: the first frame waits for both, in parallel.
const opening = location.protocol === 'file:' ? null : {
  pictures: storage.read(),
  drawings: unsaved.load(),
};
if (opening) {
  // Their failures are reported once the program starts.
  opening.pictures.catch(() => {});
  opening.drawings.catch(() => {});
}
// The program's main() waits for both; the runtime's own start (its
// files, the C++ constructors) need not, and runs while the browser
// still reads them.
const ready = { stored: false, runtime: false };
const notPictures = [];
function startMain() {
  if (!ready.stored || !ready.runtime) return;
  help.read();
  list.show();
  offerKept();
  // The records that are not the page's are named once, and left alone.
  if (notPictures.length > 0) {
    const named = notPictures.slice(0, 5).map((key) => printable(String(key))).join(', ') +
                  (notPictures.length > 5 ? ' …' : '');
    problem('linesketch: ' + notPictures.length + (notPictures.length === 1 ? ' record' : ' records') +
            " in this browser's storage " + (notPictures.length === 1 ? 'is' : 'are') +
            ' not the pictures or drawings of this page, left as ' +
            (notPictures.length === 1 ? 'it is: ' : 'they are: ') + named);
  }
  callMain([]);
}
Module.noInitialRun = true;
Module.onRuntimeInitialized = () => {
  ready.runtime = true;
  startMain();
};
Module.preRun = [() => {
  FS.mkdir(folder);
  FS.chdir(folder);
  const opened = opening || { pictures: storage.read(), drawings: unsaved.load() };
  // Reading the records or opening the database, whichever fails first
  // (the database may open after the program has started); once.
  const failed = { pictures: false, drawings: false };
  const picturesLost = (error) => {
    if (failed.pictures) return;
    failed.pictures = true;
    storage.database = null;
    problem('linesketch: the pictures kept in this browser cannot be read (' + error +
            '); saves last until the page is closed');
  };
  const drawingsLost = (error) => {
    if (failed.drawings) return;
    failed.drawings = true;
    unsaved.database = null;
    problem('linesketch: the unsaved drawings kept in this browser cannot be read (' + error +
            '); they are kept until the page is closed');
  };
  const others = (keys) => { notPictures.push(...keys); };
  const loaded = storage.load(opened.pictures).then(others, picturesLost);
  const drawings = opened.drawings.then(others, drawingsLost);
  if (storage.database) storage.database.catch(picturesLost);
  if (unsaved.database) unsaved.database.catch(drawingsLost);
  Promise.all([loaded, drawings]).finally(() => {
    ready.stored = true;
    startMain();
  });
}];
// A page opened as a file cannot fetch its program, and a program that
// stops leaves the screen as it was: say so, rather than a blank screen.
if (location.protocol === 'file:') {
  report('linesketch: this page must come from a web server (make web-serve), ' +
         'not be opened as a file');
}
Module.onAbort = (what) => report('linesketch could not go on: ' + what);

// A held key that answered the program's last wait must not go on to
// press the button that follows it.
document.addEventListener('keydown', (event) => {
  if (event.repeat && document.body.dataset.session === 'ended') event.preventDefault();
}, true);
$('again').addEventListener('click', (event) => {
  event.currentTarget.blur();
  report('');
  unsaved.next = null;
  _linesketch_start_again();
});
$('reopen').addEventListener('click', (event) => {
  event.currentTarget.blur();
  const kept = unsaved.drawings();
  if (kept.length > 0) reopen(kept[kept.length - 1]);
});
$('open').addEventListener('click', () => $('open-file').click());
$('open-file').addEventListener('change', (event) => {
  const file = event.target.files[0];
  event.target.value = '';
  if (file) open(file);
});
document.addEventListener('dragover', (event) => {
  event.preventDefault();
  document.body.classList.add('dropping');
});
document.addEventListener('dragleave', () => document.body.classList.remove('dropping'));
document.addEventListener('drop', (event) => {
  event.preventDefault();
  document.body.classList.remove('dropping');
  const file = event.dataTransfer.files[0];
  if (file) open(file);
});
if (coarse.matches) touch.on();
