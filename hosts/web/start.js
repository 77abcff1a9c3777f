// The page's first steps, taken while the rest of it is still on its way:
// the program's code is fetched and compiled as it arrives, and the
// browser's storage of saved pictures and unsaved drawings is opened and
// read. The page's script (page/program.js, in linesketch.js) takes them up.
(function () {
  // A page opened as a file fetches nothing (page/program.js says why).
  if (location.protocol === 'file:') return;

  // The names of the databases this page's origin has, or null where the
  // browser cannot list them. Asked before any is opened, so that it
  // lists them as they were.
  const existing = indexedDB.databases
    ? indexedDB.databases().then((list) => list.map((database) => database.name), () => null)
    : Promise.resolve(null);

  // A database of one store (database, opened or made), and every record in
  // it (records). A database that did not exist holds none: the records are
  // known at once, without waiting for the browser to make it (on a first
  // visit that takes it longer than anything else the page does before its
  // first frame).
  function read(name, store) {
    let created = false;
    const database = new Promise((resolve, reject) => {
      const request = indexedDB.open(name, 1);
      request.onupgradeneeded = (event) => {
        request.result.createObjectStore(store);
        created = event.oldVersion === 0;
      };
      request.onerror = () => reject(request.error);
      request.onsuccess = () => resolve(request.result);
    });
    const records = existing.then((names) => {
      if (names && !names.includes(name)) return [];
      return database.then((opened) => new Promise((resolve, reject) => {
        // One just made holds nothing yet either.
        if (created) {
          resolve([]);
          return;
        }
        // Every key and every value at once, in the same order, rather than
        // a cursor's round trip for each record.
        const transaction = opened.transaction(store);
        const keys = transaction.objectStore(store).getAllKeys();
        const values = transaction.objectStore(store).getAll();
        transaction.oncomplete = () => resolve(keys.result.map((key, i) => ({ key, value: values.result[i] })));
        transaction.onerror = transaction.onabort = () => reject(transaction.error);
      }));
    });
    // Their failures are reported once the program starts.
    database.catch(() => {});
    records.catch(() => {});
    return { database, records };
  }

  // A server that sends the program as another type than application/wasm
  // gets it compiled from its bytes instead.
  const program = () => fetch('linesketch.wasm', { credentials: 'same-origin' });
  const start = {
    compiled: WebAssembly.compileStreaming(program())
      .catch(() => program().then((response) => response.arrayBuffer())
        .then((bytes) => WebAssembly.compile(bytes))),
    pictures: read('linesketch', 'pictures'),
    drawings: read('linesketch-unsaved', 'drawings'),
  };
  // Its failure is reported once the program starts.
  start.compiled.catch(() => {});
  globalThis.linesketchStart = start;
})();
