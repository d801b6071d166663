// GLUT's loop runs on the browser's animation frames for as long as the
// page shows the program, so the program's runtime must stay alive after
// main has handed over to it. emscripten 3.1.6 keeps a runtime alive unless
// it is told it may exit (noExitRuntime); later ones, 3.1.69 among them,
// keep one alive only while something holds it (runtimeKeepalivePush), and
// their glutMainLoop holds nothing: there the runtime ended after the first
// frame, and the flame stood still. Held once, before main runs; nothing
// lets go, as nothing but the page's removal of the frame ends a program.
mergeInto(LibraryManager.library, {
  holdRuntimeForGlutLoop__deps: ['$runtimeKeepalivePush'],
  holdRuntimeForGlutLoop__postset: 'addOnPreMain(_holdRuntimeForGlutLoop);',
  holdRuntimeForGlutLoop: function() { runtimeKeepalivePush(); },
});
