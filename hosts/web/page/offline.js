// Once the page has loaded, its service worker (sw.js) keeps the page's own
// files in the browser, so that it starts and saves without a network, and
// takes the files of a new build when one is served.
if (navigator.serviceWorker && location.protocol !== 'file:') {
  window.addEventListener('load', () => {
    // Without it the page works as before, only not offline.
    navigator.serviceWorker.register('sw.js').catch(() => {});
  });
}
