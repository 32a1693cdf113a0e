// The imports of the web front end (frontend/web.cpp). Each hands over to
// the page's host object (Module.host, frontend/web/page.js); the two that
// sleep unwind the program's stack and wind it up again when the host
// calls back.
mergeInto(LibraryManager.library, {
  // The deepest the program's stack has been unwound so far, in bytes of
  // the unwinding stack (ASYNCIFY_STACK_SIZE), over every sleep, the
  // file store's among them: Module.unwoundPeak.
  $web_watch_unwinding__deps: ['$Asyncify'],
  $web_watch_unwinding__postset: 'web_watch_unwinding();',
  $web_watch_unwinding: function() {
    Module.unwoundPeak = 0;
    Module.unwindingSize = Asyncify.StackSize;
    var handleSleep = Asyncify.handleSleep;
    Asyncify.handleSleep = function(startAsync) {
      return handleSleep(function(wakeUp) {
        startAsync(function(value) {
          var data = Asyncify.currData;
          if (data) {
            var used = HEAP32[data >> 2] - (data + {{{ C_STRUCTS.asyncify_data_s.__size__ }}});
            if (used > Module.unwoundPeak) Module.unwoundPeak = used;
          }
          wakeUp(value);
        });
      });
    };
  },
  web_yield__deps: ['$Asyncify', '$web_watch_unwinding'],
  web_yield: function() {
    return Asyncify.handleSleep(function(wakeUp) { Module.host.yield(wakeUp); });
  },
  web_rest__deps: ['$Asyncify'],
  web_rest: function(ms, untilKey) {
    return Asyncify.handleSleep(function(wakeUp) { Module.host.rest(ms, untilKey !== 0, wakeUp); });
  },
  web_frame: function(pixels, width, height, palette, colours) {
    Module.host.frame(HEAPU8.subarray(pixels, pixels + width * height), width, height,
                      HEAPU32.subarray(palette >> 2, (palette >> 2) + colours));
  },
  web_tone: function(seconds) { Module.host.tone(seconds); },
  web_waiting: function(waiting) { Module.host.waiting(waiting !== 0); },
  web_script_done: function() { Module.host.scriptDone(); },
  // The extras of the next PNG gather here until it is made.
  $web_png_extras: { text: [], aspect: null, file: null },
  web_png_text__deps: ['$web_png_extras'],
  web_png_text: function(keyword, text) {
    web_png_extras.text.push([UTF8ToString(keyword), UTF8ToString(text)]);
  },
  web_png_aspect__deps: ['$web_png_extras'],
  web_png_aspect: function(x, y) { web_png_extras.aspect = [x >>> 0, y >>> 0]; },
  web_png_file__deps: ['$web_png_extras'],
  web_png_file: function(bytes, length) { web_png_extras.file = HEAPU8.slice(bytes, bytes + length); },
  web_png__deps: ['$web_png_extras'],
  web_png: function(pixels, width, height, palette, colours, name) {
    var extras = { text: web_png_extras.text, aspect: web_png_extras.aspect, file: web_png_extras.file };
    web_png_extras.text = [];
    web_png_extras.aspect = null;
    web_png_extras.file = null;
    Module.host.png(HEAPU8.slice(pixels, pixels + width * height), width, height,
                    HEAPU32.slice(palette >> 2, (palette >> 2) + colours), name ? UTF8ToString(name) : null, extras);
  },
  // The stack is thrown away: the program never goes on, the page and
  // its files stay.
  web_switched_off: function(code) {
    Module.host.switchedOff(code);
    throw 'unwind';
  },
});
