// The page around the program: draws its frames on the canvas, wakes it for
// every event it waits for, keeps the pictures' folder in the browser's
// storage and lists its files, opens the files the user chooses or drops.
// It runs inside the program's module, where HEAPU8 and FS are.
(function () {
  const folder = '/pictures';
  const $ = (id) => document.getElementById(id);
  const canvas = $('screen');
  const context = canvas.getContext('2d');
  const image = context.createImageData(320, 200);
  let wakeUp = null;
  let woken = false;
  let stored = Promise.resolve();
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
    setTimeout(() => URL.revokeObjectURL(link.href), 0);
  }

  // Every saved picture, with a link that downloads its exact bytes.
  function listFiles() {
    for (const url of fileLinks) URL.revokeObjectURL(url);
    fileLinks = [];
    const list = $('files');
    list.textContent = '';
    // Names starting with "." are a save's temporary files.
    // Every save writes NAME.BAS; a save's temporary file ends otherwise.
    const names = FS.readdir(folder).filter(
      (name) => name.endsWith('.BAS') && FS.isFile(FS.stat(folder + '/' + name).mode));
    names.sort();
    for (const name of names) {
      const bytes = FS.readFile(folder + '/' + name);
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

  // One write to IndexedDB at a time, in the order of the saves.
  function store() {
    stored = stored.then(() => new Promise((done) => {
      FS.syncfs(false, (error) => {
        if (error) report('linesketch: the pictures could not be kept in this browser: ' + error);
        done();
      });
    }));
  }

  async function open(file) {
    // One byte more than the largest picture tells a larger file apart.
    const bytes = new Uint8Array(await file.slice(0, (1 << 20) + 1).arrayBuffer());
    const nameSize = lengthBytesUTF8(file.name) + 1;
    const name = _malloc(nameSize);
    stringToUTF8(file.name, name, nameSize);
    const data = _malloc(Math.max(1, bytes.length));
    HEAPU8.set(bytes, data);
    const error = UTF8ToString(_linesketch_open_picture(name, data, bytes.length));
    _free(name);
    _free(data);
    report(error ? 'linesketch: ' + error : '');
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
    started(title) {
      document.title = title;
      document.body.dataset.session = 'running';
      $('ended').hidden = true;
    },
    ended() {
      document.body.dataset.session = 'ended';
      $('ended').hidden = false;
      $('again').focus();
    },
    // After every save; a failed one is reported just after.
    saved() {
      report('');
      listFiles();
      store();
    },
    // Resolves when every save so far is in the browser's storage.
    whenStored() {
      return stored;
    },
    // What standard error gets, "linesketch: " and all.
    report(line) {
      report(line);
    },
    note(line) {
      report('linesketch: ' + line);
    },
  };

  Module.preRun = [() => {
    FS.mkdir(folder);
    FS.mount(IDBFS, {}, folder);
    FS.chdir(folder);
    addRunDependency('pictures');
    FS.syncfs(true, (error) => {
      if (error) report('linesketch: the pictures kept in this browser could not be read: ' + error);
      listFiles();
      removeRunDependency('pictures');
    });
  }];

  // The stage changes with the window and with the files listed under it;
  // the pixel ratio with the zoom and the monitor, which may not resize it.
  new ResizeObserver(fit).observe($('stage'));
  (function watchRatio() {
    matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`)
      .addEventListener('change', () => { fit(); watchRatio(); }, { once: true });
  })();
  fit();
  $('again').addEventListener('click', (event) => {
    event.currentTarget.blur();
    report('');
    _linesketch_start_again();
  });
  $('open-file').addEventListener('change', (event) => {
    const file = event.target.files[0];
    event.target.value = '';
    if (file) open(file);
  });
  $('screenshot').addEventListener('click', (event) => {
    event.preventDefault();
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
