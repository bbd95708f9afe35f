// The text of the reader's screen for those who cannot see the canvas: an
// off-screen copy of the 80x25 cells as lines of text, in a live region
// that screen readers announce, brought up to date whenever the screen has
// come to rest. The picture itself is left as it is.
(function () {
  "use strict";
  var canvas = document.getElementById("canvas");
  if (!canvas) return;
  // Rest: nothing drawn for this long of the reader's own time, which
  // stands still while the page is starved.
  var rest_ms = 250;
  var region = document.createElement("pre");
  region.id = "screen-text";
  region.setAttribute("aria-live", "polite");
  region.setAttribute("aria-atomic", "true");
  region.setAttribute("aria-label", "The text on the reader's screen");
  // Off the screen, not hidden: hidden text is not read out.
  region.style.cssText = "position:absolute;left:-10000px;top:0;width:1px;" +
      "height:1px;overflow:hidden;white-space:pre";
  document.body.appendChild(region);
  canvas.setAttribute("aria-describedby", "screen-text");

  var copied = -1;
  function follow() {
    var m = window.Module;
    if (m && m._tessel_web_screen_text && m.UTF8ToString &&
        m.tessel_frames > 0 && m.tessel_frames !== copied &&
        (m.tessel_has_ended ||
         m._tessel_web_now_ms() - m.tessel_drawn_ms >= rest_ms)) {
      copied = m.tessel_frames;
      var text = m.UTF8ToString(m._tessel_web_screen_text());
      if (region.textContent !== text) region.textContent = text;
      // Which picture the copy is of, for tests.
      region.setAttribute("data-frame", String(copied));
    }
    setTimeout(follow, 100);
  }
  follow();
})();
