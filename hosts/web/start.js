// The page's first steps, taken while the rest of it is still on its way:
// the program's code is fetched and compiled as it arrives, and the
// browser's storage of saved pictures and unsaved drawings is opened and
// read. Each takes about as long as the program's own script takes to run,
// which then (page.js, in linesketch.js) takes up all three.
(function () {
  // A page opened as a file fetches nothing (page.js says why).
  if (location.protocol === 'file:') return;

  // A database of one store, and every record in it.
  function read(name, store) {
    return new Promise((resolve, reject) => {
      const request = indexedDB.open(name, 1);
      let created = false;
      request.onupgradeneeded = (event) => {
        request.result.createObjectStore(store);
        created = event.oldVersion === 0;
      };
      request.onerror = () => reject(request.error);
      request.onsuccess = () => {
        const database = request.result;
        // A database just made holds nothing yet: no need to ask it.
        if (created) {
          resolve({ database, records: [] });
          return;
        }
        // Every key and every value at once, in the same order, rather than
        // a cursor's round trip for each record.
        const transaction = database.transaction(store);
        const keys = transaction.objectStore(store).getAllKeys();
        const values = transaction.objectStore(store).getAll();
        transaction.oncomplete = () => resolve({
          database,
          records: keys.result.map((key, i) => ({ key, value: values.result[i] })),
        });
        transaction.onerror = transaction.onabort = () => reject(transaction.error);
      };
    });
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
  // Their failures are reported once the program starts.
  for (const step of Object.values(start)) step.catch(() => {});
  globalThis.linesketchStart = start;
})();
