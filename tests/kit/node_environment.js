// The test programs built for Node.js see the environment they are started
// in (TMPDIR among it), as on the other platforms; emscripten otherwise
// gives a program a fixed environment of its own.
Module.preRun = Module.preRun || [];
Module.preRun.push(function() { Object.assign(ENV, process.env); });
