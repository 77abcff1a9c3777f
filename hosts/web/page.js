// The page around the program: draws its frames on the canvas, wakes it for
// every event it waits for, keeps the saved pictures in the browser's
// storage and lists them, opens the files the user chooses or drops.
// It runs inside the program's module, where HEAPU8 and FS are.
(function () {
  const folder = '/pictures';
  const $ = (id) => document.getElementById(id);
  const canvas = $('screen');
  const context = canvas.getContext('2d');
  const image = context.createImageData(320, 200);
  let wakeUp = null;
  let woken = false;
  let fileLinks = [];
  let screenshots = 0;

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

  // Every saved picture, with a link that downloads its exact bytes.
  function listFiles(files) {
    for (const url of fileLinks) URL.revokeObjectURL(url);
    fileLinks = [];
    const list = $('files');
    list.textContent = '';
    for (const file of files) {
      const name = file.name;
      const bytes = file.bytes;
      const link = document.createElement('a');
      link.href = URL.createObjectURL(new Blob([bytes], { type: 'text/plain' }));
      link.download = name;
      link.textContent = name;
      fileLinks.push(link.href);
      const item = document.createElement('li');
      item.append(link, ' (' + bytes.length + ' bytes)');
      list.appendChild(item);
    }
  }

  // The saved pictures in IndexedDB, one record per file under its name, so
  // that pages open side by side add their files and never remove another's.
  const storage = {
    database: null,
    kept: new Map(), // name -> the bytes last written there
    pending: Promise.resolve(),
    writing: 0,

    open() {
      return new Promise((resolve, reject) => {
        const request = indexedDB.open('linesketch', 1);
        request.onupgradeneeded = () => request.result.createObjectStore('pictures');
        request.onsuccess = () => resolve(request.result);
        request.onerror = () => reject(request.error);
      });
    },

    // Into the folder before the program starts.
    async load() {
      this.database = await this.open();
      const records = await new Promise((resolve, reject) => {
        const found = [];
        const cursor = this.database.transaction('pictures').objectStore('pictures').openCursor();
        cursor.onsuccess = () => {
          if (!cursor.result) return resolve(found);
          found.push({ name: cursor.result.key, bytes: cursor.result.value });
          cursor.result.continue();
        };
        cursor.onerror = () => reject(cursor.error);
      });
      // (The build's optimizer takes no destructuring in a for loop.)
      for (const record of records) {
        FS.writeFile(folder + '/' + record.name, record.bytes);
        this.kept.set(record.name, record.bytes);
      }
    },

    // Writes every picture of the folder that differs from its record.
    keep(files) {
      if (!this.database) return;
      const changed = files.filter((file) => {
        const kept = this.kept.get(file.name);
        return !kept || kept.length !== file.bytes.length ||
               kept.some((byte, i) => byte !== file.bytes[i]);
      });
      for (const file of changed) this.kept.set(file.name, file.bytes);
      if (changed.length === 0) return;
      this.writing += 1;
      this.pending = this.pending.then(() => new Promise((resolve) => {
        const transaction = this.database.transaction('pictures', 'readwrite');
        for (const file of changed) transaction.objectStore('pictures').put(file.bytes, file.name);
        transaction.oncomplete = resolve;
        transaction.onerror = transaction.onabort = () => {
          report('linesketch: the pictures could not be kept in this browser: ' + transaction.error);
          resolve();
        };
      })).finally(() => { this.writing -= 1; });
      // Ask that the browser keep them when it runs short of space. (The
      // build's optimizer takes no ?. operator.)
      if (navigator.storage && navigator.storage.persist) navigator.storage.persist();
    },
  };

  async function open(file) {
    report('');
    try {
      // One byte more than the largest picture tells a larger file apart.
      const bytes = new Uint8Array(await file.slice(0, (1 << 20) + 1).arrayBuffer());
      const nameSize = lengthBytesUTF8(file.name) + 1;
      const name = _malloc(nameSize);
      stringToUTF8(file.name, name, nameSize);
      const data = _malloc(Math.max(1, bytes.length));
      HEAPU8.set(bytes, data);
      // The program reports what it finds wrong with the file.
      _linesketch_open_picture(name, data, bytes.length);
      _free(name);
      _free(data);
    } catch (error) {
      report('linesketch: cannot read ' + file.name + ': ' + error.message);
    }
  }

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
      document.title = title;
      document.body.dataset.session = 'running';
      $('ended').hidden = true;
      $('screenshot').disabled = false;
      if (Module.page.onControl()) document.activeElement.blur();
    },
    ended() {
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
    // Resolves when every save so far is in the browser's storage.
    whenStored() {
      return storage.pending;
    },
    // What standard error gets, "linesketch: " and all.
    report(line) {
      report(line);
    },
  };

  Module.preRun = [() => {
    FS.mkdir(folder);
    FS.chdir(folder);
    addRunDependency('pictures');
    storage.load()
      .catch((error) => {
        report('linesketch: the pictures kept in this browser cannot be read (' + error +
               '); saves last until the page is closed');
      })
      .finally(() => {
        listFiles(savedFiles());
        removeRunDependency('pictures');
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
  new ResizeObserver(fit).observe($('stage'));
  (function watchRatio() {
    matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`)
      .addEventListener('change', () => { fit(); watchRatio(); }, { once: true });
  })();
  fit();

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
    _linesketch_start_again();
  });
  $('open').addEventListener('click', () => $('open-file').click());
  $('open-file').addEventListener('change', (event) => {
    const file = event.target.files[0];
    event.target.value = '';
    if (file) open(file);
  });
  $('screenshot').addEventListener('click', () => {
    const sizeAt = _malloc(4);
    const bytes = _linesketch_screenshot(sizeAt);
    const size = HEAP32[sizeAt >> 2];
    _free(sizeAt);
    if (size === 0) return;
    screenshots += 1;
    download('linesketch-' + String(screenshots).padStart(3, '0') + '.png',
             HEAPU8.slice(bytes, bytes + size), 'image/png');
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
