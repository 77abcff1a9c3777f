// What the page says: the program's own lines (what standard error gets,
// under the picture), the problems of the browser's storage, which stay in
// a line of their own so that no later message hides them, and what a
// screen reader is told as the screen shows it (SAVED, the break).
function report(line) {
  $('message').textContent = line;
}

const problems = new Set();
function problem(line) {
  if (problems.has(line)) return;
  problems.add(line);
  $('problem').textContent = [...problems].join('\n');
}

// The same words twice are still said twice: the text changes each time.
function announce(text) {
  const said = $('said');
  said.textContent = text + (said.textContent.endsWith('\u00a0') ? '' : '\u00a0');
}
