"use strict";
// Start-up. A plain script, not a module: it runs where the page's modules
// cannot load (opened from the disk, or in a sandbox without
// allow-same-origin, where the browser refuses them as of another origin)
// and says there why the program cannot run, with no control that could not
// work; elsewhere it loads the page (js/page.js and the modules it imports,
// which index.html preloads) and starts it.

(() => {
  // Words in place of the program, with the line to type when there is one.
  const cannotRun = (text, command = null) => {
    document.getElementById("controls").hidden = true;
    const problem = document.createElement("div");
    problem.id = "page-problem";
    problem.setAttribute("role", "alert");
    const words = document.createElement("p");
    words.textContent = text;
    if (command) {
      const code = document.createElement("code");
      code.textContent = command.line;
      words.append("\n\n", code, "\n\n" + command.after);
    }
    problem.append(words);
    document.getElementById("program-area").replaceChildren(problem);
    document.getElementById("screen").classList.remove("loading");
  };
  if (location.protocol === "file:") {
    cannotRun("This page must be served, not opened from the disk: opened as a file, the browser will not let " +
              "it read its program (velmora.wasm) or its texture. In the folder that holds index.html, run",
              { line: "python3 -m http.server 8000", after: "and open http://localhost:8000/ in the browser." });
  } else if (window.origin === "null") {
    cannotRun("Velmora cannot run in this frame: the page that shows it keeps it in a sandbox without " +
              "allow-same-origin, where it may not read its own files (velmora.wasm and its texture). " +
              "Embed it with sandbox=\"allow-scripts allow-same-origin\", or with no sandbox.");
  } else {
    // The page's modules, bundled into the one script index.html preloads.
    import(document.querySelector('link[rel="modulepreload"]').href).then(page => page.startPage());
  }
})();
