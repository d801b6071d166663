// The program's module by the name the page serves it by (named by its
// content): the page's build defines VELMORA_MODULE_FILE as it names the
// program's script (cmake/web_site.cmake), so that the script finds its
// module on a page of one's own too, one that gives it no module (the page
// gives it its own).
Module.locateFile = Module.locateFile || ((path, folder) => folder + (path == "velmora.wasm" ? VELMORA_MODULE_FILE : path));
