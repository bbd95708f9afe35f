// The start of the reader's page, which scripts/build-web writes into the
// head of index.html so that it runs before anything else arrives: it asks
// for the issue and compiles the program's code as it comes in, while
// tessel.js (the program, last in the page) arrives. The program runs once
// these and tessel-page.js, the rest of the page, are in; that script shows
// what this one says.
(function () {
  "use strict";
  // Opened from the disk, nothing can be fetched: tessel-page.js says so,
  // and the program, which index.html loads all the same, never starts.
  if (location.protocol === "file:") {
    window.Module = {instantiateWasm: function () { return {}; }};
    return;
  }

  var start = window.tessel_start = {
    issue: new URLSearchParams(location.search).get("issue"),
    // The origin of an issue that is not the site's own, once known.
    foreign: "",
    // What the page shows in its status line; tessel-page.js replaces it
    // and shows the last thing said before it ran.
    said: null,
    say: function (text, error) { start.said = [text, error]; }
  };

  // The largest archive the reader opens (tyar.h's archive_size_max, which
  // scripts/build-web writes into the page): a download is never read past it.
  var size_max = +document.documentElement.getAttribute("data-archive-size-max");
  function bytes_text(n) { return n.toLocaleString("en-US") + " bytes"; }
  function kilobytes(n) { return Math.round(n / 1024) + " KB"; }
  // A link's text as shown in a message: a data: link may be very long.
  function shown(text) { return text.length > 80 ? text.slice(0, 77) + "\u2026" : text; }

  function note_origin(url) {
    var origin = new URL(url).origin;
    if (origin !== location.origin) start.foreign = origin;
  }

  // ?issue=URL reads another archive, from a web address only: the site's
  // own, or another site's that lets this page read it (CORS). Anything
  // else (data:, blob:, javascript:) is refused: its issue would show under
  // this site's name with nothing to say where it came from.
  function fetch_issue() {
    var issue = start.issue || "tessel.tya", url;
    try { url = new URL(issue, location.href); }
    catch (e) { return Promise.reject(new Error(shown(issue) + ": not a web address")); }
    if (url.protocol !== "http:" && url.protocol !== "https:")
      return Promise.reject(new Error(shown(issue) + ": not an http or https address; " +
                                      "the reader loads issues from the web only"));
    note_origin(url.href);
    return fetch(url, {credentials: "same-origin"}).catch(function () {
      throw new Error(shown(issue) + ": could not be fetched" + (start.foreign ?
          " (another site's issue loads only where that site allows this page to read it)" : ""));
    }).then(function (response) {
      if (response.url) note_origin(response.url);  // where a redirect led
      if (!response.ok) throw new Error(shown(issue) + ": " + response.status + " " + response.statusText);
      var total = +response.headers.get("Content-Length") || 0;
      var parts = [], got = 0;
      if (!response.body) return new ArrayBuffer(0);
      var reader = response.body.getReader();
      function pump() {
        return reader.read().then(function (r) {
          if (r.done) {
            var bytes = new Uint8Array(got), at = 0;
            parts.forEach(function (p) { bytes.set(p, at); at += p.length; });
            return bytes.buffer;
          }
          got += r.value.length;
          if (got > size_max) {
            reader.cancel().catch(function () {});
            throw new Error(shown(issue) + ": larger than any issue the reader can open (" +
                            bytes_text(size_max) + " at most); it stopped reading there");
          }
          parts.push(r.value);
          start.say("Loading the issue: " + kilobytes(got) + (total ? " of " + kilobytes(total) : ""));
          return pump();
        });
      }
      return pump();
    });
  }
  start.bytes = fetch_issue();
  start.bytes.catch(function (e) {
    start.say("The issue could not be loaded: " + e.message, true);
  });

  // The program's code, compiled as it arrives; a server that does not
  // call it application/wasm gets it compiled once whole. It is where the
  // page's preload says: a published site's issues share one copy.
  var wasm_link = document.querySelector('link[rel="preload"][type="application/wasm"]');
  var wasm = wasm_link ? wasm_link.href : "tessel.wasm";
  var code = (WebAssembly.compileStreaming ?
      WebAssembly.compileStreaming(fetch(wasm, {credentials: "same-origin"})) :
      Promise.reject()).catch(function () {
        return fetch(wasm, {credentials: "same-origin"}).then(function (response) {
          if (!response.ok) throw new Error("tessel.wasm: " + response.status + " " + response.statusText);
          return response.arrayBuffer();
        }).then(function (bytes) { return WebAssembly.compile(bytes); });
      });

  // tessel-page.js, which runs before tessel.js, adds the page's own parts
  // (the canvas, what the program tells the page).
  window.Module = {
    instantiateWasm: function (imports, receive) {
      code.then(function (compiled) {
        return WebAssembly.instantiate(compiled, imports).then(function (instance) {
          receive(instance, compiled);
        });
      }).catch(function (e) {
        start.say("The reader could not be loaded: " + e.message, true);
      });
      return {};
    },
    // The archive goes into the emulated file system under the name the
    // reader opens, before the reader starts.
    preRun: [function () {
      Module.addRunDependency("tessel.tya");
      start.bytes.then(function (bytes) {
        Module.FS.writeFile("/tessel.tya", new Uint8Array(bytes));
        start.say("Starting the reader\u2026");
        Module.removeRunDependency("tessel.tya");
      }, function () {});
    }],
    print: function (text) { console.log(text); },
    printErr: function (text) { console.log(text); }
  };
})();
