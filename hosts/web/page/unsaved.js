// The drawings no save has written. Each session's is one record of its
// own in IndexedDB under a random key (a reopened drawing's session takes
// over that drawing's), rewritten at every change of the table and deleted
// when a save writes the table or the table is emptied, so that whatever
// ends the session (Esc, the break, a reload, a closed tab) the record
// stays. The page that wrote a record, or that found it left by a page
// since closed, holds a Web Lock named after it for as long as it lives: a
// page touches only the records it holds, so that pages open side by side
// never touch each other's. (Browsers give a page locks only in a secure
// context; elsewhere a page offers only its own.)
const unsaved = {
  database: null, // resolves to the drawings' database, once the browser has opened it
  session: null, // the running session's: { key, held, record }
  next: null, // the kept drawing the next session reopens
  kept: [], // held by this page and not on the canvas: { key, bytes, segments, written, name }

  // The unsaved drawings left by pages since closed, before the program
  // starts; the keys of the records that are not drawings, which are left
  // as they are.
  async load() {
    if (!start) throw new Error('start.js did not run');
    this.database = start.drawings.database;
    const others = [];
    for (const record of await start.drawings.records) {
      const drawing = record.value;
      const whole = drawing && drawing.bytes instanceof Uint8Array &&
                    typeof drawing.segments === 'number' && typeof drawing.written === 'number' &&
                    /^unsaved-[0-9-]+\.BAS$/.test(drawing.name);
      if (!whole) others.push(record.key);
      if (whole && await hold(record.key)) {
        const kept = { key: record.key, bytes: drawing.bytes, segments: drawing.segments,
                       written: drawing.written, name: drawing.name };
        // Two pages may have named theirs alike in the same second.
        if (this.kept.some((other) => other.name === kept.name)) kept.name = keptName(kept);
        this.kept.push(kept);
      }
    }
    return others;
  },

  // Puts the drawing under key, or deletes the key for null, after every
  // write asked before and once ready resolves.
  write(key, drawing, ready) {
    const opening = this.database;
    if (!opening) return;
    storage.queue(opening, (database, done) => {
      const transaction = database.transaction('drawings', 'readwrite');
      if (drawing) {
        transaction.objectStore('drawings').put(drawing, key);
      } else {
        transaction.objectStore('drawings').delete(key);
      }
      transaction.oncomplete = done;
      transaction.onerror = transaction.onabort = () => {
        problem('linesketch: the unsaved drawing could not be kept in this browser: ' +
                transaction.error);
        done();
      };
    }, ready);
  },

  // The kept drawings, oldest first.
  drawings() {
    return this.kept.slice().sort((a, b) => a.written - b.written || (a.key < b.key ? -1 : 1));
  },

  // After every change of the segment table that leaves segments in it,
  // with what a save of it would write.
  keep(bytes, segments) {
    if (!this.session) {
      const key = randomKey();
      this.session = { key: key, held: hold(key), record: null };
    }
    const session = this.session;
    session.record = { bytes: bytes, segments: segments, written: Date.now() };
    session.record.name = keptName(session.record);
    this.write(session.key, session.record, session.held);
  },

  // After a save that wrote the table, and when it was emptied.
  forget() {
    const session = this.session;
    if (!session || !session.record) return;
    session.record = null;
    this.write(session.key, null, session.held);
  },

  // A session starts: one that reopened a kept drawing takes it over.
  started() {
    const reopened = this.next;
    this.next = null;
    this.session = null;
    if (!reopened) return;
    this.kept = this.kept.filter((other) => other !== reopened);
    this.session = {
      key: reopened.key, held: Promise.resolve(true),
      record: {
        bytes: reopened.bytes, segments: reopened.segments, written: reopened.written,
        name: reopened.name,
      },
    };
    showKept();
  },

  // A session ends: what it had not saved is kept.
  ended() {
    const session = this.session;
    this.session = null;
    if (session && session.record) {
      this.kept.push(Object.assign({ key: session.key }, session.record));
    }
    showKept();
  },

  remove(drawing) {
    this.kept = this.kept.filter((other) => other !== drawing);
    if (this.next === drawing) this.next = null;
    this.write(drawing.key, null);
    showKept();
    // The focus stays in the list, or goes back where the keys belong.
    if (document.activeElement === document.body && document.body.dataset.session === 'ended') {
      $('again').focus();
    }
  },
};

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
