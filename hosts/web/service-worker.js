// The page's service worker: the page's own files, kept in a cache of this
// build's, answer every request for them, with or without a network. A new
// build serves a new worker (its version, below, is made from the files),
// which the browser installs when the page is next opened: it fetches the
// new files, then drops the old build's.
const version = 'linesketch-@LINESKETCH_SITE_VERSION@';
const files = ['./', @LINESKETCH_SITE_FILES@];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(version)
    .then((cache) => cache.addAll(files.map((file) => new Request(file, { cache: 'reload' }))))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((name) => name.startsWith('linesketch-') && name !== version)
      .map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET') return;
  event.respondWith(caches.open(version)
    .then((cache) => cache.match(event.request, { ignoreSearch: true }))
    .then((kept) => kept || fetch(event.request)));
});
