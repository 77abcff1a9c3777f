// The saved pictures in IndexedDB, one record per picture under its name,
// so that pages open side by side add their pictures and never remove
// another's. The unsaved drawings have a database of their own
// (unsaved.js), so that a page from before them, still open, never blocks
// its upgrade. A picture's write is awaited by the save itself; the
// drawings' writes wait in one queue.
const folder = '/pictures';
const storage = {
  database: null, // resolves to the pictures' database; null where it could not be opened
  pending: Promise.resolve(), // every write asked for so far
  writing: 0, // writes not yet committed

  // The pictures' records, read while the program downloads (start.js).
  // Where there were none the database may still be opening: the writes
  // wait for it.
  async read() {
    if (!start) throw new Error('start.js did not run');
    this.database = start.pictures.database;
    return start.pictures.records;
  },

  // Every record that is a picture, into the list; the names of the others,
  // which are left as they are.
  async load(reading) {
    const others = [];
    const found = [];
    for (const record of await reading) {
      if (isPicture(record)) {
        found.push(record);
      } else {
        others.push(record.key);
      }
    }
    pictures.load(found);
    return others;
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

  // Puts a picture's record (bytes) or deletes it (null); resolves once the
  // browser has committed it, to why not where it would not, or to null.
  // Without a database the pictures last as long as the page.
  change(name, bytes) {
    const opening = this.database;
    if (!opening) return Promise.resolve(null);
    this.writing += 1;
    const done = opening.then((database) => new Promise((resolve) => {
      const transaction = database.transaction('pictures', 'readwrite');
      if (bytes) {
        transaction.objectStore('pictures').put(bytes, name);
      } else {
        transaction.objectStore('pictures').delete(name);
      }
      transaction.oncomplete = () => resolve(null);
      transaction.onerror = transaction.onabort = () => {
        resolve('the browser would not keep it (' + (transaction.error || 'the write was stopped') + ')');
      };
    }), () => null).catch((error) => 'the browser would not keep it (' + error + ')')
      .finally(() => { this.writing -= 1; });
    this.pending = this.pending.then(() => done);
    return done;
  },
};

// A record a save of this page writes: a picture's file name, no folder,
// and its bytes, no more than the largest picture a file may hold.
function isPicture(record) {
  return typeof record.key === 'string' && /^[^/\0]+\.BAS$/.test(record.key) &&
         record.value instanceof Uint8Array && record.value.length <= (1 << 20);
}

// A page closed while a write is on its way asks first.
window.addEventListener('beforeunload', (event) => {
  if (storage.writing > 0) event.preventDefault();
});
