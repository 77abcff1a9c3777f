// The page around the program: draws its frames on the canvas, wakes it for
// every event it waits for, keeps the saved pictures and the unsaved
// drawings in the browser's storage and lists them, opens the files the user
// chooses or drops. It runs inside the program's module, where HEAPU8 and FS
// are.
(function () {
  // What start.js began before this script arrived: the program's code,
  // compiled, is instantiated with the runtime's imports once they exist.
  // Without it the runtime fetches the code itself.
  const start = globalThis.linesketchStart;
  if (start) {
    Module.instantiateWasm = (imports, receive) => {
      start.compiled
        .then((code) => WebAssembly.instantiate(code, imports).then((instance) => receive(instance, code)))
        .catch((error) => {
          document.getElementById('message').textContent = 'linesketch could not start: ' + error;
        });
      return {};
    };
  }
  const folder = '/pictures';
  const $ = (id) => document.getElementById(id);
  const canvas = $('screen');
  const context = canvas.getContext('2d');
  const image = context.createImageData(320, 200);
  let wakeUp = null;
  let woken = false;
  let fileLinks = [];
  let screenshots = 0;

  // The drawings no save has written. Each session's is one record of its
  // own in IndexedDB under a random key (a reopened drawing's session takes
  // over that drawing's), rewritten at every change of the table and deleted
  // when a save writes the table or the table is emptied, so that whatever
  // ends the session (Esc, the break, a reload, a closed tab) the record
  // stays. The page that wrote a record, or that found it
  // left by a page since closed, holds a Web Lock named after it for as long
  // as it lives: a page touches only the records it holds, so that pages
  // open side by side never touch each other's. (Browsers give a page locks
  // only in a secure context; elsewhere a page offers only its own.)
  const unsaved = {
    session: null, // the running session's: { key, held, record }
    next: null, // the kept drawing the next session reopens
    kept: [], // held by this page and not on the canvas: { key, bytes, segments, written, name }
  };

  // The largest whole multiple of the screen at the monitor's 4:3 shape
  // that fits, in device pixels, so that every pixel stays sharp.
  function fit() {
    const ratio = window.devicePixelRatio || 1;
    const stage = $('stage');
    const width = stage.clientWidth * ratio;
    const height = stage.clientHeight * ratio;
    const scale = Math.max(1, Math.floor(Math.min(width / 320, height / 240)));
    canvas.style.width = (320 * scale) / ratio + 'px';
    canvas.style.height = (240 * scale) / ratio + 'px';
  }

  function report(line) {
    $('message').textContent = line;
  }

  function randomKey() {
    return Array.from(crypto.getRandomValues(new Uint8Array(16)),
                      (byte) => byte.toString(16).padStart(2, '0')).join('');
  }

  // Resolves to true once this page holds the lock on an unsaved drawing's
  // record, till it closes; to false when another page holds it.
  function hold(key) {
    if (!navigator.locks) return Promise.resolve(false);
    return new Promise((resolve) => {
      navigator.locks.request('linesketch unsaved ' + key, { ifAvailable: true }, (lock) => {
        resolve(lock !== null);
        return lock === null ? undefined : new Promise(() => {});
      }).catch(() => resolve(false));
    });
  }

  // A kept drawing's name, from when it was last changed, as the program
  // names one on a disk: unsaved-YYYYMMDD-HHMMSS.BAS.
  function keptStamp(drawing) {
    const when = new Date(drawing.written);
    const two = (number) => String(number).padStart(2, '0');
    return 'unsaved-' + when.getFullYear() + two(when.getMonth() + 1) + two(when.getDate()) + '-' +
           two(when.getHours()) + two(when.getMinutes()) + two(when.getSeconds());
  }

  // A name for a drawing that no other kept drawing has: its time, with
  // -2, -3 … after one changed in the same second.
  function keptName(drawing) {
    const taken = new Set(unsaved.kept.filter((other) => other !== drawing).map((other) => other.name));
    const stamp = keptStamp(drawing);
    let name = stamp + '.BAS';
    for (let count = 2; taken.has(name); count += 1) name = stamp + '-' + count + '.BAS';
    return name;
  }

  // The kept drawings, oldest first.
  function keptDrawings() {
    return unsaved.kept.slice().sort((a, b) => a.written - b.written || (a.key < b.key ? -1 : 1));
  }

  function download(name, bytes, type) {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([bytes], { type: type }));
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    // Some browsers read the address only after the click has returned.
    setTimeout(() => URL.revokeObjectURL(link.href), 1000);
  }

  // Every saved picture and its bytes, read from the folder. Every save
  // writes NAME.BAS; a save's temporary file is named otherwise.
  function savedFiles() {
    return FS.readdir(folder)
      .filter((name) => name.endsWith('.BAS') && FS.isFile(FS.stat(folder + '/' + name).mode))
      .sort()
      .map((name) => ({ name: name, bytes: FS.readFile(folder + '/' + name) }));
  }

  // A name as the program shows one, its controls and direction marks
  // escaped (platform/printable_name.h).
  function printable(name) {
    const size = lengthBytesUTF8(name) + 1;
    const text = _malloc(size);
    stringToUTF8(name, text, size);
    const shown = UTF8ToString(_linesketch_printable_name(text));
    _free(text);
    return shown;
  }

  function fileLink(name, bytes) {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([bytes], { type: 'text/plain' }));
    link.download = name;
    link.textContent = printable(name);
    fileLinks.push(link.href);
    return link;
  }

  function button(text, label, action) {
    const control = document.createElement('button');
    control.type = 'button';
    control.textContent = text;
    control.setAttribute('aria-label', label);
    control.addEventListener('click', action);
    return control;
  }

  // Every saved picture, with a link that downloads its exact bytes, and
  // after them the kept drawings, each also with its buttons.
  function listFiles(files) {
    for (const url of fileLinks) URL.revokeObjectURL(url);
    fileLinks = [];
    const list = $('files');
    list.textContent = '';
    for (const file of files) {
      const item = document.createElement('li');
      item.append(fileLink(file.name, file.bytes), ' (' + file.bytes.length + ' bytes)');
      list.appendChild(item);
    }
    for (const drawing of keptDrawings()) {
      const item = document.createElement('li');
      item.className = 'unsaved';
      item.append(fileLink(drawing.name, drawing.bytes),
                  ' (' + drawing.bytes.length + ' bytes, not saved) ',
                  button('reopen', 'reopen ' + drawing.name, () => reopen(drawing)),
                  ' ',
                  button('remove', 'remove ' + drawing.name, () => removeKept(drawing)));
      list.appendChild(item);
    }
  }

  // The line and the button the ended screen has for the newest kept drawing.
  function offerKept() {
    const kept = keptDrawings();
    const newest = kept[kept.length - 1];
    $('kept-line').hidden = $('reopen').hidden = !newest;
    $('kept-line').textContent = newest
      ? 'A drawing that was not saved is kept: ' + newest.name + ', ' + newest.segments +
        (newest.segments === 1 ? ' segment.' : ' segments.')
      : '';
  }

  function showKept() {
    listFiles(savedFiles());
    offerKept();
  }

  // The saved pictures in IndexedDB, one record per file under its name, so
  // that pages open side by side add their files and never remove another's.
  const storage = {
    database: null, // resolves to the pictures' database, once the browser has opened it
    kept: new Map(), // name -> the bytes last written there
    pending: Promise.resolve(),
    writing: 0,

    // The unsaved drawings have a database of their own, so that a page
    // from before them, still open, never blocks its upgrade.
    drawings: null, // as database

    // The pictures' records, read while the program downloads (start.js).
    // Where there were none the database may still be opening: the writes
    // wait for it.
    async read() {
      if (!start) throw new Error('start.js did not run');
      this.database = start.pictures.database;
      return start.pictures.records;
    },

    // Into the folder before the program starts.
    async load(reading) {
      // (The build's optimizer takes no destructuring in a for loop.)
      for (const record of await reading) {
        FS.writeFile(folder + '/' + record.key, record.value);
        this.kept.set(record.key, record.value);
      }
    },

    // The unsaved drawings left by pages since closed, before the program
    // starts.
    async loadDrawings() {
      if (!start) throw new Error('start.js did not run');
      this.drawings = start.drawings.database;
      for (const record of await start.drawings.records) {
        const drawing = record.value;
        const whole = drawing && drawing.bytes instanceof Uint8Array &&
                      typeof drawing.segments === 'number' && typeof drawing.written === 'number' &&
                      /^unsaved-[0-9-]+\.BAS$/.test(drawing.name);
        if (whole && await hold(record.key)) {
          const kept = { key: record.key, bytes: drawing.bytes, segments: drawing.segments,
                         written: drawing.written, name: drawing.name };
          // Two pages may have named theirs alike in the same second.
          if (unsaved.kept.some((other) => other.name === kept.name)) kept.name = keptName(kept);
          unsaved.kept.push(kept);
        }
      }
    },

    // Puts the drawing under key, or deletes the key for null, after every
    // write asked before and once ready resolves.
    writeDrawing(key, drawing, ready) {
      const opening = this.drawings;
      if (!opening) return;
      this.writing += 1;
      // A database that never opened has been reported already.
      this.pending = this.pending.then(() => ready).then(() => opening).then((database) => new Promise((resolve) => {
        const transaction = database.transaction('drawings', 'readwrite');
        if (drawing) {
          transaction.objectStore('drawings').put(drawing, key);
        } else {
          transaction.objectStore('drawings').delete(key);
        }
        transaction.oncomplete = resolve;
        transaction.onerror = transaction.onabort = () => {
          report('linesketch: the unsaved drawing could not be kept in this browser: ' +
                 transaction.error);
          resolve();
        };
      }), () => {}).finally(() => { this.writing -= 1; });
    },

    // Writes every picture of the folder that differs from its record.
    keep(files) {
      const opening = this.database;
      if (!opening) return;
      const changed = files.filter((file) => {
        const kept = this.kept.get(file.name);
        return !kept || kept.length !== file.bytes.length ||
               kept.some((byte, i) => byte !== file.bytes[i]);
      });
      for (const file of changed) this.kept.set(file.name, file.bytes);
      if (changed.length === 0) return;
      this.writing += 1;
      this.pending = this.pending.then(() => opening).then((database) => new Promise((resolve) => {
        const transaction = database.transaction('pictures', 'readwrite');
        for (const file of changed) transaction.objectStore('pictures').put(file.bytes, file.name);
        transaction.oncomplete = resolve;
        transaction.onerror = transaction.onabort = () => {
          report('linesketch: the pictures could not be kept in this browser: ' + transaction.error);
          resolve();
        };
      }), () => {}).finally(() => { this.writing -= 1; });
      // Ask that the browser keep them when it runs short of space. (The
      // build's optimizer takes no ?. operator.)
      if (navigator.storage && navigator.storage.persist) navigator.storage.persist();
    },
  };

  // Hands a file's bytes to the program; true when they were a picture,
  // which the next session then shows.
  function openBytes(fileName, bytes) {
    const nameSize = lengthBytesUTF8(fileName) + 1;
    const name = _malloc(nameSize);
    stringToUTF8(fileName, name, nameSize);
    const data = _malloc(Math.max(1, bytes.length));
    HEAPU8.set(bytes, data);
    // The program reports what it finds wrong with the file.
    const opened = _linesketch_open_picture(name, data, bytes.length);
    _free(name);
    _free(data);
    return opened;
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

  function removeKept(drawing) {
    unsaved.kept = unsaved.kept.filter((other) => other !== drawing);
    if (unsaved.next === drawing) unsaved.next = null;
    storage.writeDrawing(drawing.key, null);
    showKept();
    // The focus stays in the list, or goes back where the keys belong.
    if (document.activeElement === document.body && document.body.dataset.session === 'ended') {
      $('again').focus();
    }
  }

  // What the page hands the program besides the keys, by HostAction::Kind
  // (platform/host_action.h).
  const actions = { undo: 0, redo: 1, press: 2, drag: 3, release: 4, mark: 5 };

  function act(kind, x = 0, y = 0) {
    _linesketch_host_action(actions[kind], x, y);
  }

  // A key as if typed, by the browser's name for it.
  function pressKey(key) {
    const size = lengthBytesUTF8(key) + 1;
    const text = _malloc(size);
    stringToUTF8(key, text, size);
    _linesketch_page_key(text);
    _free(text);
  }

  // The pixel of the picture under a pointer: the canvas's box on the page
  // is the picture, scaled as fit() shows it, clamped to its edges.
  function picturePixel(event) {
    const box = canvas.getBoundingClientRect();
    const x = Math.floor(((event.clientX - box.left) * 320) / box.width);
    const y = Math.floor(((event.clientY - box.top) * 200) / box.height);
    return [Math.min(319, Math.max(0, x)), Math.min(199, Math.max(0, y))];
  }

  // The pointer on the canvas, mouse, pen and finger alike: the main button
  // (or a finger) presses, drags and releases; the right button, and a
  // second tap or click where the first was, marks.
  const pointer = {
    held: null, // { id, x, y, startX, startY, slop, wandered }
    lastTap: null, // { time, clientX, clientY }
    doubleMs: 500,
    nearPx: 16, // CSS pixels between the two taps of a double tap
  };

  canvas.addEventListener('pointerdown', (event) => {
    if (event.pointerType === 'touch') touch.on();
    if (event.button === 2) {
      event.preventDefault();
      const [x, y] = picturePixel(event);
      act('mark', x, y);
      return;
    }
    if (event.button !== 0 || pointer.held) return;
    canvas.setPointerCapture(event.pointerId);
    const [x, y] = picturePixel(event);
    // A finger rolls a little as it taps: until it has moved this far it
    // taps, and draws nothing.
    const slop = event.pointerType === 'touch' ? 8 : 2;
    pointer.held = { id: event.pointerId, x: x, y: y, startX: event.clientX, startY: event.clientY,
                     slop: slop, wandered: false };
    act('press', x, y);
  });
  canvas.addEventListener('pointermove', (event) => {
    const held = pointer.held;
    if (!held || event.pointerId !== held.id) return;
    if (!held.wandered &&
        Math.hypot(event.clientX - held.startX, event.clientY - held.startY) <= held.slop) {
      return;
    }
    held.wandered = true;
    const [x, y] = picturePixel(event);
    if (x === held.x && y === held.y) return;
    held.x = x;
    held.y = y;
    act('drag', x, y);
  });
  function letGo(event, cancelled) {
    const held = pointer.held;
    if (!held || event.pointerId !== held.id) return;
    pointer.held = null;
    // A tap lets go where it went down.
    const [x, y] = cancelled || !held.wandered ? [held.x, held.y] : picturePixel(event);
    act('release', x, y);
    if (cancelled || held.wandered) {
      pointer.lastTap = null;
      return;
    }
    const last = pointer.lastTap;
    if (last && event.timeStamp - last.time <= pointer.doubleMs &&
        Math.hypot(event.clientX - last.clientX, event.clientY - last.clientY) <= pointer.nearPx) {
      pointer.lastTap = null;
      act('mark', x, y);
    } else {
      pointer.lastTap = { time: event.timeStamp, clientX: event.clientX, clientY: event.clientY };
    }
  }
  canvas.addEventListener('pointerup', (event) => letGo(event, false));
  canvas.addEventListener('pointercancel', (event) => letGo(event, true));
  canvas.addEventListener('contextmenu', (event) => event.preventDefault());

  // The row of buttons under the canvas, shown on a touch screen: a coarse
  // pointer, or the first finger seen.
  const touch = {
    shown: false,
    on() {
      if (touch.shown) return;
      touch.shown = true;
      document.body.classList.add('touch');
      $('touch').hidden = false;
      naming.show(naming.open);
    },
  };
  const coarse = matchMedia('(pointer: coarse)');
  coarse.addEventListener('change', () => { if (coarse.matches) touch.on(); });
  window.addEventListener('touchstart', () => touch.on(), { capture: true, passive: true });

  // The save prompt's name on a touch screen: a text field, so that the
  // device's keyboard comes up. The field holds the name as the program has
  // been given it: each edit becomes the Backspaces and the characters that
  // make the program's name the field's.
  const naming = {
    field: $('name'),
    given: '',
    open: false,
    show(open) {
      const field = naming.field;
      naming.open = open;
      field.value = naming.given = '';
      $('naming').hidden = !open;
      $('pad').hidden = open;
      if (open && touch.shown) {
        field.focus();
      } else if (document.activeElement === field) {
        field.blur();
      }
    },
    edited() {
      const field = naming.field;
      // Only what the prompt takes: the printable ASCII characters.
      const name = field.value.replace(/[^ -~]/g, '');
      if (name !== field.value) field.value = name;
      const given = naming.given;
      let same = 0;
      while (same < given.length && same < name.length && given[same] === name[same]) same += 1;
      for (let i = same; i < given.length; i++) pressKey('Backspace');
      for (const c of name.slice(same)) pressKey(c);
      naming.given = name;
    },
  };
  naming.field.addEventListener('input', () => naming.edited());
  naming.field.addEventListener('keydown', (event) => {
    if (event.key !== 'Enter' || event.isComposing) return;
    event.preventDefault();
    pressKey('Enter');
  });

  // The buttons that stand for keys and actions. They take no focus from a
  // press, so that the keys (or the name field) stay where they were.
  for (const control of document.querySelectorAll('button[data-key], button[data-action]')) {
    control.addEventListener('pointerdown', (event) => event.preventDefault());
    control.addEventListener('mousedown', (event) => event.preventDefault());
    control.addEventListener('click', () => {
      const key = control.dataset.key;
      if (key === undefined) {
        act(control.dataset.action);
      } else if (key === 'Backspace' && naming.open && naming.given.length > 0) {
        // The field loses its last character as the program's name does.
        naming.field.value = naming.given.slice(0, -1);
        naming.edited();
      } else {
        pressKey(key);
      }
    });
  }
  if (coarse.matches) touch.on();

  Module.page = {
    draw(rgba) {
      image.data.set(HEAPU8.subarray(rgba, rgba + image.data.length));
      context.putImageData(image, 0, 0);
    },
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
      const reopened = unsaved.next;
      unsaved.next = null;
      unsaved.session = null;
      if (reopened) {
        unsaved.kept = unsaved.kept.filter((other) => other !== reopened);
        unsaved.session = {
          key: reopened.key, held: Promise.resolve(true),
          record: {
            bytes: reopened.bytes, segments: reopened.segments, written: reopened.written,
            name: reopened.name,
          },
        };
        showKept();
      }
      document.title = title;
      document.body.dataset.session = 'running';
      $('ended').hidden = true;
      $('screenshot').disabled = false;
      if (Module.page.onControl()) document.activeElement.blur();
    },
    ended() {
      const session = unsaved.session;
      unsaved.session = null;
      if (session && session.record) {
        unsaved.kept.push(Object.assign({ key: session.key }, session.record));
      }
      showKept();
      // Before the first session only a kept drawing is offered.
      $('ended-line').hidden = document.body.dataset.session === undefined;
      document.body.dataset.session = 'ended';
      $('ended').hidden = false;
      $('screenshot').disabled = true;
      $('again').focus();
    },
    // After every save; a failed one is reported just after.
    saved() {
      report('');
      const files = savedFiles();
      listFiles(files);
      storage.keep(files);
    },
    // After every change of the segment table that leaves segments in it,
    // with what a save of it would write.
    keepDrawing(bytes, segments) {
      if (!unsaved.session) {
        const key = randomKey();
        unsaved.session = { key: key, held: hold(key), record: null };
      }
      const session = unsaved.session;
      session.record = { bytes: bytes, segments: segments, written: Date.now() };
      session.record.name = keptName(session.record);
      storage.writeDrawing(session.key, session.record, session.held);
    },
    // After a save that wrote the table, and when it was emptied.
    forgetDrawing() {
      const session = unsaved.session;
      if (!session || !session.record) return;
      session.record = null;
      storage.writeDrawing(session.key, null, session.held);
    },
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
    report(line) {
      report(line);
    },
    // When the save prompt opens and when it closes: on a touch screen the
    // name field takes the place of the keys, with the device's keyboard.
    prompt(open) {
      naming.show(open);
    },
  };

  // The stored pictures and drawings are taken up while the program
  // compiles: the first frame waits for both, in parallel.
  const opening = location.protocol === 'file:' ? null : {
    pictures: storage.read(),
    drawings: storage.loadDrawings(),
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
  function startMain() {
    if (ready.stored && ready.runtime) callMain([]);
  }
  Module.noInitialRun = true;
  Module.onRuntimeInitialized = () => {
    ready.runtime = true;
    startMain();
  };
  Module.preRun = [() => {
    FS.mkdir(folder);
    FS.chdir(folder);
    const opened = opening || { pictures: storage.read(), drawings: storage.loadDrawings() };
    // Reading the records or opening the database, whichever fails first
    // (the database may open after the program has started); once.
    const failed = { pictures: false, drawings: false };
    const picturesLost = (error) => {
      if (failed.pictures) return;
      failed.pictures = true;
      storage.database = null;
      report('linesketch: the pictures kept in this browser cannot be read (' + error +
             '); saves last until the page is closed');
    };
    const drawingsLost = (error) => {
      if (failed.drawings) return;
      failed.drawings = true;
      storage.drawings = null;
      report('linesketch: the unsaved drawings kept in this browser cannot be read (' + error +
             '); they are kept until the page is closed');
    };
    const pictures = storage.load(opened.pictures).catch(picturesLost);
    const drawings = opened.drawings.catch(drawingsLost);
    if (storage.database) storage.database.catch(picturesLost);
    if (storage.drawings) storage.drawings.catch(drawingsLost);
    Promise.all([pictures, drawings]).finally(() => {
      listFiles(savedFiles());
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

  // The stage changes with the window and with the files listed under it;
  // the pixel ratio with the zoom and the monitor, which may not resize it.
  // The observer's first report, in the page's first rendering, before
  // its first paint, also gives the canvas its first size: measuring the
  // stage here, before the page has been laid out, would lay it out first
  // with the program still to start.
  new ResizeObserver(fit).observe($('stage'));
  (function watchRatio() {
    matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`)
      .addEventListener('change', () => { fit(); watchRatio(); }, { once: true });
  })();

  // A held key that answered the program's last wait must not go on to
  // press the button that follows it.
  document.addEventListener('keydown', (event) => {
    if (event.repeat && document.body.dataset.session === 'ended') event.preventDefault();
  }, true);
  // Alt+Enter fills the screen with the picture, as in the window.
  document.addEventListener('keydown', (event) => {
    if (!event.altKey || event.ctrlKey || event.key !== 'Enter' || event.repeat) return;
    event.preventDefault();
    if (document.fullscreenElement) {
      document.exitFullscreen();
    } else {
      $('stage').requestFullscreen().catch(() => {});
    }
  });
  window.addEventListener('beforeunload', (event) => {
    if (storage.writing > 0) event.preventDefault();
  });
  $('again').addEventListener('click', (event) => {
    event.currentTarget.blur();
    report('');
    unsaved.next = null;
    _linesketch_start_again();
  });
  $('reopen').addEventListener('click', (event) => {
    event.currentTarget.blur();
    const kept = keptDrawings();
    if (kept.length > 0) reopen(kept[kept.length - 1]);
  });
  $('open').addEventListener('click', () => $('open-file').click());
  $('open-file').addEventListener('change', (event) => {
    const file = event.target.files[0];
    event.target.value = '';
    if (file) open(file);
  });
  // The screenshots' module (linesketch-png.js), loaded at the first one.
  let pngModule = null;
  function loadPngModule() {
    pngModule = pngModule || new Promise((resolve, reject) => {
      const script = document.createElement('script');
      script.src = 'linesketch-png.js';
      script.onload = () => globalThis.linesketchPng().then(resolve, reject);
      script.onerror = () => reject(new Error('linesketch-png.js did not load'));
      document.head.appendChild(script);
    });
    pngModule.catch(() => { pngModule = null; });
    return pngModule;
  }

  // The screen as it is at the click, made a PNG as --screenshot makes it.
  $('screenshot').addEventListener('click', () => {
    const shown = _linesketch_screen_pixels();
    if (shown === 0) return;
    const pixels = HEAPU8.slice(shown, shown + 320 * 200);
    screenshots += 1;
    const name = 'linesketch-' + String(screenshots).padStart(3, '0') + '.png';
    loadPngModule().then((png) => {
      const at = png._malloc(pixels.length + 4);
      png.HEAPU8.set(pixels, at);
      const bytes = png._linesketch_png(at, at + pixels.length);
      const size = png.HEAP32[(at + pixels.length) >> 2];
      png._free(at);
      if (size === 0) throw new Error('libpng could not write it');
      download(name, png.HEAPU8.slice(bytes, bytes + size), 'image/png');
    }).catch((error) => report('linesketch: no screenshot: ' + error.message));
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
})();
