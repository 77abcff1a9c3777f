// Shortens the program's script (linesketch.js) in place with terser, as a
// step after the link: Debian's Emscripten only takes the spaces out, and
// the browser parses the whole script before the program can start, and
// again whenever a stack is asked for. Every name is shortened but the
// module's own (Module, which the page's tests and benchmark read); the
// runtime uses no eval or Function, so no name is looked up by its text.
// Without terser (Debian's node-terser) the script stays as it was: the page
// works the same, only larger.
//   node minify.js FILE
'use strict';
const fs = require('fs');

let terser;
try {
  terser = require('terser');
} catch (error) {
  try {
    terser = require('/usr/share/nodejs/terser');
  } catch (again) {
    console.log('minify.js: no terser (apt-get install node-terser); ' + process.argv[2] + ' left as it is');
    process.exit(0);
  }
}

const file = process.argv[2];
const code = fs.readFileSync(file, 'utf8');
terser.minify(code, {
  ecma: 2020,
  toplevel: true,
  compress: { passes: 2 },
  mangle: { reserved: ['Module'] },
}).then((result) => {
  fs.writeFileSync(file, result.code);
}, (error) => {
  console.error('minify.js: ' + file + ': ' + error.message);
  process.exit(1);
});
