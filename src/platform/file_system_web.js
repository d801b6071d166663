// The program's files in the browser: the few the page gives it before
// main runs (Data/ and its texture), held in memory, read-only, behind the
// C library's calls the reader makes (open, fstat, read, seek, close).
// Emscripten's own file system does all a POSIX one does and is most of
// its runtime's size; the program reads one file. The page fills it
// through the module's FS, with the two calls it uses of emscripten's:
// FS.mkdir(path) and FS.writeFile(path, bytes). Any call it does not serve
// fails as the C library's would, with an errno.
//
// It serves the C library of emscripten 3.1.6 to 3.1.69 (src/CMakeLists.txt
// says so at configure for any other): the earlier ones open through
// __syscall_open, the later through __syscall_openat, and fstatat is
// __syscall_fstatat64 in the earlier, __syscall_newfstatat in the later;
// both are here. A 64-bit offset reaches fd_seek as two 32-bit halves or,
// with WASM_BIGINT, as one BigInt: fd_seek takes either. The errno values
// are written as numbers (emscripten's are WASI's), as the ways of naming
// them in a library changed between those versions.

mergeInto(LibraryManager.library, {
  $webFiles__postset: 'Module["FS"] = webFiles.api;',
  $webFiles: {
    // path (no leading "/") -> the file's bytes, or null for a folder.
    entries: {},
    // fd -> { name, entry, position }; 0, 1 and 2 are the standard streams.
    open: [],
    // The errno values of emscripten's C library (WASI's).
    EBADF: 8, EINVAL: 28, EISDIR: 31, ENOENT: 44, ENOTDIR: 54, ENOTTY: 59, EROFS: 69, ESPIPE: 70,
    name: function(path) {
      return path.split("/").filter(function(part) { return part && part !== "."; }).join("/");
    },
    api: {
      mkdir: function(path) { webFiles.entries[webFiles.name(path)] = null; },
      writeFile: function(path, bytes) { webFiles.entries[webFiles.name(path)] = new Uint8Array(bytes); },
    },
    stream: function(fd) { return fd > 2 ? webFiles.open[fd] : undefined; },
    // The entry `path` names from the folder `dirfd` (AT_FDCWD, -100, is the
    // root, as is any folder for a path from "/"): { name } or { errno }.
    find: function(dirfd, path) {
      var name = path.charAt(0) === "/" || dirfd === -100 ? webFiles.name(path) : null;
      if (name === null) {
        var folder = webFiles.stream(dirfd);
        if (!folder) return { errno: webFiles.EBADF };
        if (folder.entry !== null) return { errno: webFiles.ENOTDIR };
        name = webFiles.name(folder.name + "/" + path);
      }
      if (name !== "" && !(name in webFiles.entries)) return { errno: webFiles.ENOENT };
      return { name: name };
    },
    entry: function(name) { return name === "" ? null : webFiles.entries[name]; },
    openAt: function(dirfd, path, flags) {
      var found = webFiles.find(dirfd, UTF8ToString(path));
      if (found.errno) return -(flags & 64 /* O_CREAT */ && found.errno === webFiles.ENOENT ? webFiles.EROFS
                                                                                            : found.errno);
      if (flags & 3 /* O_ACCMODE */) return -webFiles.EROFS;
      var entry = webFiles.entry(found.name);
      if (flags & 65536 /* O_DIRECTORY */ && entry !== null) return -webFiles.ENOTDIR;
      var fd = 3;
      while (webFiles.open[fd]) ++fd;
      webFiles.open[fd] = { name: found.name, entry: entry, position: 0 };
      return fd;
    },
    // struct stat as the C library lays it out (its fields are 32 bits
    // wide but for the size and the inode, 64).
    stat: function(entry, buf) {
      HEAP8.fill(0, buf, buf + {{{ C_STRUCTS.stat.__size__ }}});
      {{{ makeSetValue('buf', C_STRUCTS.stat.st_mode, 'entry === null ? 0x41ed : 0x8124', 'i32') }}};
      {{{ makeSetValue('buf', C_STRUCTS.stat.st_nlink, '1', 'i32') }}};
      {{{ makeSetValue('buf', C_STRUCTS.stat.st_size, 'entry === null ? 4096 : entry.length', 'i64') }}};
      {{{ makeSetValue('buf', C_STRUCTS.stat.st_blksize, '4096', 'i32') }}};
      return 0;
    },
    statAt: function(dirfd, path, buf) {
      var found = webFiles.find(dirfd, UTF8ToString(path));
      return found.errno ? -found.errno : webFiles.stat(webFiles.entry(found.name), buf);
    },
  },

  __syscall_open__deps: ['$webFiles'],
  __syscall_open: function(path, flags, varargs) { return webFiles.openAt(-100, path, flags); },
  __syscall_openat__deps: ['$webFiles'],
  __syscall_openat: function(dirfd, path, flags, varargs) { return webFiles.openAt(dirfd, path, flags); },
  __syscall_fcntl64__deps: ['$webFiles'],
  __syscall_fcntl64: function(fd, cmd, varargs) {
    return webFiles.stream(fd) || (fd >= 0 && fd <= 2) ? 0 : -webFiles.EBADF;
  },
  // The working folder is the root, where the page puts Data/ (a test
  // framework asks for it as it starts).
  __syscall_getcwd: function(buf, size) {
    if (size === 0) return -28; // EINVAL
    if (size < 2) return -68; // ERANGE
    HEAP8[buf] = 47; // "/"
    HEAP8[buf + 1] = 0;
    return 2;
  },
  // No stream is a terminal.
  __syscall_ioctl__deps: ['$webFiles'],
  __syscall_ioctl: function(fd, op, varargs) { return -webFiles.ENOTTY; },
  __syscall_fstat64__deps: ['$webFiles'],
  __syscall_fstat64: function(fd, buf) {
    var stream = webFiles.stream(fd);
    return stream ? webFiles.stat(stream.entry, buf) : -webFiles.EBADF;
  },
  __syscall_stat64__deps: ['$webFiles'],
  __syscall_stat64: function(path, buf) { return webFiles.statAt(-100, path, buf); },
  __syscall_lstat64__deps: ['$webFiles'],
  __syscall_lstat64: function(path, buf) { return webFiles.statAt(-100, path, buf); },
  __syscall_fstatat64__deps: ['$webFiles'],
  __syscall_fstatat64: function(dirfd, path, buf, flags) { return webFiles.statAt(dirfd, path, buf); },
  __syscall_newfstatat__deps: ['$webFiles'],
  __syscall_newfstatat: function(dirfd, path, buf, flags) { return webFiles.statAt(dirfd, path, buf); },
  // What a descriptor is: the standard streams are character devices (as
  // emscripten's own runtime has them), the rest folders or files.
  fd_fdstat_get__deps: ['$webFiles'],
  fd_fdstat_get: function(fd, buf) {
    var stream = webFiles.stream(fd);
    if (!stream && !(fd >= 0 && fd <= 2)) return webFiles.EBADF;
    HEAP8.fill(0, buf, buf + 24);
    {{{ makeSetValue('buf', 0, '!stream ? 2 : stream.entry === null ? 3 : 4', 'i8') }}};
    return 0;
  },
  fd_read__deps: ['$webFiles'],
  fd_read: function(fd, iov, iovcnt, pnum) {
    var stream = webFiles.stream(fd);
    if (!stream) return webFiles.EBADF;
    if (stream.entry === null) return webFiles.EISDIR;
    var read = 0;
    for (var i = 0; i < iovcnt; ++i) {
      var at = {{{ makeGetValue('iov', 'i * 8', 'i32') }}}, length = {{{ makeGetValue('iov', 'i * 8 + 4', 'i32') }}};
      var piece = stream.entry.subarray(stream.position, stream.position + length);
      HEAPU8.set(piece, at);
      stream.position += piece.length;
      read += piece.length;
      if (piece.length < length) break;
    }
    {{{ makeSetValue('pnum', 0, 'read', 'i32') }}};
    return 0;
  },
  // (fd, offset_low, offset_high, whence, newOffset), or with WASM_BIGINT
  // (fd, offset, whence, newOffset). Taken as they come: emscripten 3.1.69
  // marks its own fd_seek as one whose halves it joins before the call
  // (__i53abi), which would hand this one its arguments shifted by one.
  fd_seek__deps: ['$webFiles'],
  fd_seek__i53abi: false,
  fd_seek: function(fd, offsetLow, offsetHigh, whence, newOffset) {
    var offset;
    if (typeof offsetLow === "bigint") {
      offset = Number(offsetLow);
      newOffset = whence;
      whence = offsetHigh;
    } else {
      offset = offsetHigh * 0x100000000 + (offsetLow >>> 0);
    }
    var stream = webFiles.stream(fd);
    if (!stream) return fd >= 0 && fd <= 2 ? webFiles.ESPIPE : webFiles.EBADF;
    if (whence !== 0 && whence !== 1 && whence !== 2) return webFiles.EINVAL; // SEEK_SET, SEEK_CUR, SEEK_END
    var from = whence === 1 ? stream.position : whence === 2 ? (stream.entry ? stream.entry.length : 0) : 0;
    if (from + offset < 0) return webFiles.EINVAL;
    stream.position = from + offset;
    {{{ makeSetValue('newOffset', '0', 'stream.position', 'i64') }}};
    return 0;
  },
  fd_close__deps: ['$webFiles'],
  fd_close: function(fd) {
    if (!webFiles.stream(fd)) return fd >= 0 && fd <= 2 ? 0 : webFiles.EBADF;
    delete webFiles.open[fd];
    return 0;
  },
});
