// The program's files in the browser: the few the page gives it before
// main runs (Data/ and its texture), held in memory, read-only, behind the
// C library's calls the reader makes (open, fstat, read, seek, close).
// Emscripten's own file system does all a POSIX one does and is most of
// its runtime's size; the program reads one file. The page fills it
// through the module's FS, with the two calls it uses of emscripten's:
// FS.mkdir(path) and FS.writeFile(path, bytes). Any call it does not serve
// fails as the C library's would, with an errno.

mergeInto(LibraryManager.library, {
  $webFiles__postset: 'Module["FS"] = webFiles.api;',
  $webFiles: {
    // path (no leading "/") -> the file's bytes, or null for a folder.
    entries: {},
    // fd -> { entry, position }; 0, 1 and 2 are the standard streams.
    open: [],
    name: function(path) {
      return path.split("/").filter(function(part) { return part && part !== "."; }).join("/");
    },
    api: {
      mkdir: function(path) { webFiles.entries[webFiles.name(path)] = null; },
      writeFile: function(path, bytes) { webFiles.entries[webFiles.name(path)] = new Uint8Array(bytes); },
    },
    stream: function(fd) { return fd > 2 ? webFiles.open[fd] : undefined; },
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
  },

  __syscall_open__deps: ['$webFiles'],
  __syscall_open: function(path, flags, varargs) {
    var name = webFiles.name(UTF8ToString(path));
    if (!(name in webFiles.entries) && name !== "") return -{{{ cDefine('ENOENT') }}};
    if (flags & {{{ cDefine('O_ACCMODE') }}}) return -{{{ cDefine('EROFS') }}};
    var fd = 3;
    while (webFiles.open[fd]) ++fd;
    webFiles.open[fd] = { entry: name === "" ? null : webFiles.entries[name], position: 0 };
    return fd;
  },
  __syscall_fcntl64__deps: ['$webFiles'],
  __syscall_fcntl64: function(fd, cmd, varargs) {
    return webFiles.stream(fd) || fd <= 2 ? 0 : -{{{ cDefine('EBADF') }}};
  },
  // No stream is a terminal.
  __syscall_ioctl: function(fd, op, varargs) { return -{{{ cDefine('ENOTTY') }}}; },
  __syscall_fstat64__deps: ['$webFiles'],
  __syscall_fstat64: function(fd, buf) {
    var stream = webFiles.stream(fd);
    return stream ? webFiles.stat(stream.entry, buf) : -{{{ cDefine('EBADF') }}};
  },
  __syscall_fstatat64__deps: ['$webFiles'],
  __syscall_fstatat64: function(dirfd, path, buf, flags) {
    var name = webFiles.name(UTF8ToString(path));
    if (!(name in webFiles.entries)) return -{{{ cDefine('ENOENT') }}};
    return webFiles.stat(webFiles.entries[name], buf);
  },
  fd_read__deps: ['$webFiles'],
  fd_read: function(fd, iov, iovcnt, pnum) {
    var stream = webFiles.stream(fd);
    if (!stream) return {{{ cDefine('EBADF') }}};
    if (stream.entry === null) return {{{ cDefine('EISDIR') }}};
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
  fd_seek__deps: ['$webFiles'],
  fd_seek: function(fd, {{{ defineI64Param('offset') }}}, whence, newOffset) {
    {{{ receiveI64ParamAsI32s('offset') }}}
    var stream = webFiles.stream(fd);
    if (!stream) return {{{ cDefine('ESPIPE') }}};
    var offset = offset_high * 0x100000000 + (offset_low >>> 0);
    var from = whence === {{{ cDefine('SEEK_CUR') }}} ? stream.position
             : whence === {{{ cDefine('SEEK_END') }}} ? (stream.entry ? stream.entry.length : 0) : 0;
    if (from + offset < 0) return {{{ cDefine('EINVAL') }}};
    stream.position = from + offset;
    {{{ makeSetValue('newOffset', '0', 'stream.position', 'i64') }}};
    return 0;
  },
  fd_close__deps: ['$webFiles'],
  fd_close: function(fd) {
    if (!webFiles.stream(fd)) return fd <= 2 ? 0 : {{{ cDefine('EBADF') }}};
    delete webFiles.open[fd];
    return 0;
  },
});
