// The reader's page: sizes the picture, shows how the issue and the program
// load (tessel-start.js asks for them), turns touches into the keys the
// keyboard sends, and tells the reader what is going on. The program itself
// is tessel.js and tessel.wasm.
(function () {
  "use strict";
  var canvas = document.getElementById("canvas");
  var frame = document.getElementById("frame");
  var status = document.getElementById("status");
  var heading = document.getElementById("heading");
  var keys = document.getElementById("keys");
  var keybar = document.getElementById("keybar");
  var fullscreen = document.getElementById("fullscreen");
  // The page's other files lie beside this script, which the issues of a
  // published site share from its top folder.
  var here = document.currentScript ?
      document.currentScript.src.replace(/[^\/]*$/, "") : "";

  function say(text, error) {
    status.textContent = text;
    status.className = error ? "error" : "";
  }

  // Opened from the disk, the page may not fetch its own files: say how to
  // serve the folder, with the command filled in.
  if (location.protocol === "file:") {
    var folder = decodeURIComponent(location.pathname.replace(/\/[^\/]*$/, "")) || ".";
    say("This page must be served by a web server, not opened from a file. " +
        "Serve its folder, then open http://127.0.0.1:8000/ :", true);
    var command = document.createElement("code");
    command.id = "serve-command";
    command.textContent = "python3 -m http.server -d '" + folder + "' -b 127.0.0.1 8000";
    status.appendChild(command);
    fullscreen.hidden = true;
    return;
  }

  // tessel-start.js, in the page's head, has asked for everything the
  // reader needs; this script shows what it says and adds the page's parts
  // to the program, before tessel.js, which comes after it, starts that.
  var loader = window.tessel_start;
  loader.say = say;
  if (loader.said) say(loader.said[0], loader.said[1]);

  // The built page's name is its own issue's; another names itself. The
  // origin of another site's issue is shown beside its name and in the
  // title, whatever the issue calls itself.
  var source = document.getElementById("source");
  if (loader.issue) document.title = heading.textContent = "Tessel";
  function show_source() {
    if (!loader.foreign) return;
    source.textContent = "from " + loader.foreign + ", not from this site";
    source.hidden = false;
    document.title = heading.textContent + " (from " + loader.foreign + ")";
  }
  show_source();
  loader.bytes.then(show_source, show_source);  // where a redirect led

  Object.assign(window.Module, {
    canvas: canvas,
    onRuntimeInitialized: function () {
      requestAnimationFrame(follow_screen);
      // The music and its player's files only for an issue that has some.
      if (Module._tessel_web_music_size()) {
        var music = document.createElement("script");
        music.src = here + "music.js";
        document.body.appendChild(music);
      }
    },
    tessel_issue_name: function (name) {
      heading.textContent = name;
      document.title = loader.foreign ? name + " (from " + loader.foreign + ")" : name;
      fit();
    },
    tessel_ended: function () {
      // Below the picture, which keeps the closing logo.
      keys.textContent = "The reader has ended. Reload the page to read the issue again.";
      fit();
    },
    tessel_cannot_draw: function () {
      say("This browser cannot show the reader: it offers neither WebGL nor a 2D canvas.", true);
    },
    onAbort: function (what) {
      say("The reader stopped: " + what, true);
    }
  });

  var touch = navigator.maxTouchPoints > 0 ||
      (window.matchMedia && matchMedia("(pointer: coarse)").matches);
  if (touch) document.documentElement.classList.add("touch");

  // The desktop window shows the 640x350 picture at 4:3, so the page does
  // too. In device pixels, a whole multiple of 640x480 is used when it fills
  // at least 80 % of the viewport's height; otherwise the largest 4:3 size
  // that fits. Either way the stretch is nearest-neighbour (pixelated).
  function fit(again) {
    var dpr = window.devicePixelRatio || 1;
    var side = touch && innerWidth > innerHeight;
    var bar = touch ? (side ? keybar.offsetWidth + 8 : keybar.offsetHeight + 8) : 0;
    var chrome_h = document.querySelector("header").offsetHeight +
        keys.offsetHeight + 16 + (side ? 0 : bar);
    // A line below the picture that tyissue serve adds (a failed build).
    var below = document.getElementById("build-failure");
    var below_h = below && !below.hidden ? below.offsetHeight : 0;
    chrome_h += below_h;
    var room_w = innerWidth - 12 - (side ? bar : 0);
    var room_h = innerHeight - chrome_h;
    var fit_w = Math.max(160, Math.min(room_w, room_h * 4 / 3));
    var n = Math.floor(fit_w * dpr / 640);
    // The largest fit in whole CSS pixels, a multiple of 4 wide so that the
    // height is whole too.
    var w = n >= 1 && 480 * n / dpr >= 0.8 * innerHeight ?
        640 * n / dpr : Math.floor(fit_w / 4) * 4;
    canvas.style.width = w + "px";
    canvas.style.height = w * 3 / 4 + "px";
    // Centring may put the picture between two pixels, which would shift
    // every stretched pixel's edge: move it onto whole pixels.
    frame.style.left = frame.style.top = "0";
    var r = canvas.getBoundingClientRect();
    frame.style.left = Math.round(r.left) - r.left + "px";
    frame.style.top = Math.round(r.top) - r.top + "px";
    // That line wraps to the picture's width: once narrower it may be
    // taller, and the picture is fitted once more around it.
    if (below && !below.hidden && below.offsetHeight > below_h && !again)
      fit(true);
  }
  window.addEventListener("resize", function () { fit(); });
  fit();

  // Keys reach the reader through its canvas's key events, whether they come
  // from the keyboard or from a touch: a touch sends the very key event the
  // keyboard would.
  var codes = {Enter: "Enter", Escape: "Escape", ArrowUp: "ArrowUp",
               ArrowDown: "ArrowDown", PageUp: "PageUp", PageDown: "PageDown"};
  function send(key) {
    var code = codes[key] || "Key" + key.toUpperCase();
    canvas.dispatchEvent(new KeyboardEvent("keydown",
        {key: key, code: code, bubbles: true, cancelable: true}));
    canvas.dispatchEvent(new KeyboardEvent("keyup",
        {key: key, code: code, bubbles: true, cancelable: true}));
  }
  keybar.addEventListener("mousedown", function (e) { e.preventDefault(); });
  keybar.addEventListener("click", function (e) {
    var button = e.target.closest("button");
    if (!button) return;
    send(button.getAttribute("data-key"));
    if (e.detail !== 0) canvas.focus();  // a tap, not Enter on the button
  });

  // On the picture: a swipe up or down scrolls (a long one by a page), a
  // swipe left goes back, a tap opens.
  var start = null;
  canvas.addEventListener("touchstart", function (e) {
    if (e.touches.length !== 1) { start = null; return; }
    start = {x: e.touches[0].clientX, y: e.touches[0].clientY};
    e.preventDefault();
  }, {passive: false});
  canvas.addEventListener("touchmove", function (e) { e.preventDefault(); },
                          {passive: false});
  canvas.addEventListener("touchend", function (e) {
    if (!start || e.changedTouches.length !== 1) return;
    e.preventDefault();
    var dx = e.changedTouches[0].clientX - start.x;
    var dy = e.changedTouches[0].clientY - start.y;
    var h = canvas.getBoundingClientRect().height;
    var min = Math.max(24, h / 12);
    start = null;
    if (Math.abs(dx) < min && Math.abs(dy) < min) send("Enter");
    else if (Math.abs(dy) >= Math.abs(dx))
      send(dy < 0 ? (-dy > h / 2 ? "PageDown" : "ArrowDown")
                  : (dy > h / 2 ? "PageUp" : "ArrowUp"));
    else if (dx < 0) send("Escape");
  }, {passive: false});

  // Focus: a click on the page outside its controls gives the reader the
  // keys; Tab leaves the canvas for the buttons and comes back to it.
  canvas.focus();
  window.addEventListener("click", function (e) {
    if (!e.target.closest("button")) canvas.focus();
  });

  fullscreen.hidden = !document.fullscreenEnabled;
  fullscreen.addEventListener("click", function () {
    if (document.fullscreenElement) document.exitFullscreen();
    else document.documentElement.requestFullscreen().catch(function () {});
  });
  document.addEventListener("fullscreenchange", function () {
    fullscreen.textContent = document.fullscreenElement ? "Leave full screen" : "Full screen";
    fit();
    canvas.focus();
  });

  // The keys of the screen in view (tessel_web_screen's numbers).
  var hints = [
    keys.textContent,
    "Enter or Escape skips the intro \u00b7 q asks to quit",
    "Up and Down choose a section \u00b7 Enter opens it \u00b7 q asks to quit",
    "Up, Down, Page Up, Page Down, Home and End choose an article \u00b7 Enter opens it \u00b7 Escape goes back",
    "Enter or Escape ends the reader",
    "Up, Down, Page Up, Page Down, Home and End scroll \u00b7 Escape goes back \u00b7 q asks to quit",
    "y quits \u00b7 n or Escape reads on"
  ];
  var touch_hints = "Swipe up or down to scroll \u00b7 tap to open \u00b7 swipe left to go back";
  var shown_screen = -1, loading = true;
  function follow_screen() {
    if (Module.tessel_has_ended) return;
    if (loading && Module.tessel_frames > 0) {
      loading = false;
      say("");
    }
    if (Module._tessel_web_screen) {
      var screen = Module._tessel_web_screen();
      if (screen !== shown_screen && hints[screen]) {
        shown_screen = screen;
        keys.textContent = touch ? touch_hints : hints[screen];
        fit();  // the line may wrap differently
      }
    }
    requestAnimationFrame(follow_screen);
  }

})();
