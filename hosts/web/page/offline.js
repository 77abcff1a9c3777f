// Once the page has loaded, its service worker (sw.js) keeps the page's own
// files in the browser, so that it starts and saves without a network. The
// browser looks for a new build's worker at each visit, which then takes
// over with the new files for the next.
if (navigator.serviceWorker && location.protocol !== 'file:') {
  window.addEventListener('load', () => {
    // Without it the page works as before, only not offline.
    navigator.serviceWorker.register('sw.js').catch(() => {});
  });
}
