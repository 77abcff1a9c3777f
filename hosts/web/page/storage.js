// The saved pictures in IndexedDB, one record per file under its name, so
// that pages open side by side add their files and never remove another's.
// The unsaved drawings have a database of their own (unsaved.js), so that
// a page from before them, still open, never blocks its upgrade; the
// writes of both wait in one queue.
const folder = '/pictures';
const storage = {
  database: null, // resolves to the pictures' database, once the browser has opened it
  kept: new Map(), // name -> the bytes last written there
  pending: Promise.resolve(),
  writing: 0,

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

  // Runs write(database, done) once every write before it is done, ready
  // has resolved and the database is open; done() ends it.
  queue(opening, write, ready) {
    this.writing += 1;
    // A database that never opened has been reported already.
    this.pending = this.pending.then(() => ready).then(() => opening).then((database) => new Promise((resolve) => {
      write(database, resolve);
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
    this.queue(opening, (database, done) => {
      const transaction = database.transaction('pictures', 'readwrite');
      for (const file of changed) transaction.objectStore('pictures').put(file.bytes, file.name);
      transaction.oncomplete = done;
      transaction.onerror = transaction.onabort = () => {
        report('linesketch: the pictures could not be kept in this browser: ' + transaction.error);
        done();
      };
    });
    // Ask that the browser keep them when it runs short of space. (The
    // build's optimizer takes no ?. operator.)
    if (navigator.storage && navigator.storage.persist) navigator.storage.persist();
  },
};

// A page closed while a write is on its way asks first.
window.addEventListener('beforeunload', (event) => {
  if (storage.writing > 0) event.preventDefault();
});
