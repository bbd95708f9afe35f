// The music on the page, loaded by tessel-page.js only when the
// issue has some. The module comes from the archive the page already holds
// (the reader checks it first, tessel_web_music_*), and is played by
// libopenmpt built for WebAssembly in an AudioWorklet (chiptune3.js and its
// worklet files beside this one). Browsers start sound only after a
// gesture, so the first key or tap starts it; M and the mute button turn it
// off and on, and the program never sees M; it fades as the outro starts
// and stops when the reader ends, as on the desktop.
(function () {
  "use strict";
  var module = window.Module;
  var size = module._tessel_web_music_size();
  if (!size) return;
  var at = module._tessel_web_music_data();
  var bytes = module.HEAPU8.slice(at, at + size).buffer;
  var fade_s = module._tessel_web_music_fade_ms() / 1000;
  var ramp_s = module._tessel_web_music_ramp_ms() / 1000;
  var here = document.currentScript.src.replace(/[^\/]*$/, "");
  var canvas = document.getElementById("canvas");
  // Loading the player starts now, so that the first key hears it soon.
  var library = import(here + "chiptune3.js");
  library.catch(function () {});  // said when the music starts

  // For tests and the curious: the context, the last node before the
  // speakers, and whether the module is playing.
  var state = window.tessel_music = {
    context: null, output: null, playing: false, muted: false
  };
  var fader = null, ending = false, faded_at = 0;

  function say(text) { console.log("TESSEL: " + text); }

  var button = document.createElement("button");
  button.type = "button";
  button.id = "music";
  button.title = "Turn the music off and on (M)";
  button.setAttribute("aria-keyshortcuts", "M");
  function label() {
    button.textContent = state.muted ? "Unmute" : "Mute";
    button.setAttribute("aria-pressed", state.muted ? "true" : "false");
  }
  label();
  // In the key bar on a touch screen, beside Full screen otherwise.
  if (document.documentElement.classList.contains("touch"))
    document.getElementById("keybar").appendChild(button);
  else
    document.querySelector("header").appendChild(button);
  window.dispatchEvent(new Event("resize"));  // the page fits itself anew

  function start() {
    if (state.context || ending) return;
    var Context = window.AudioContext || window.webkitAudioContext;
    if (!Context || !window.AudioWorkletNode) {
      // Audio worklets exist only on secure pages (https, or this machine).
      say(window.isSecureContext ?
          "this browser cannot play the issue's music: playing none" :
          "the issue's music needs a secure page (https): playing none");
      button.hidden = true;
      return;
    }
    var context = state.context = new Context();
    fader = context.createGain();
    state.output = context.createGain();
    state.output.gain.value = state.muted ? 0 : 1;
    fader.connect(state.output);
    state.output.connect(context.destination);
    library.then(function (chiptune) {
      var player = new chiptune.ChiptuneJsPlayer({context: context, repeatCount: -1});
      player.onError(function (e) {
        say("the issue's music cannot be played (" + e.type + "): playing none");
      });
      player.onInitialized(function () {
        player.gain.connect(fader);
        player.play(bytes);
        state.playing = true;
      });
    }).catch(function (e) {
      say("the music player could not be loaded (" + e.message + "): playing none");
    });
  }

  // Moves a gain to level over seconds, from wherever it is now.
  function ramp(gain, level, seconds) {
    var now = state.context.currentTime;
    gain.cancelScheduledValues(now);
    gain.setValueAtTime(gain.value, now);
    gain.linearRampToValueAtTime(level, now + seconds);
  }

  // The music is on until turned off, as on the desktop: M or the button
  // as the very first gesture starts it silent.
  function toggle() {
    state.muted = !state.muted;
    label();
    if (!state.context) start();
    else ramp(state.output.gain, state.muted ? 0 : 1, ramp_s);
  }

  // Any gesture may start the sound; one that came too early for the
  // browser leaves the context suspended until the next.
  function gesture() {
    if (!state.context) start();
    else if (state.context.state === "suspended" && !ending) state.context.resume();
  }
  window.addEventListener("keydown", function (e) {
    if (e.key && e.key.toLowerCase() === "m" && !e.ctrlKey && !e.altKey && !e.metaKey) {
      // Before the program's own handler on the canvas.
      e.stopPropagation();
      e.preventDefault();
      if (!e.repeat) toggle();
      return;
    }
    gesture();
  }, true);
  window.addEventListener("pointerup", gesture, true);
  window.addEventListener("touchend", gesture, true);
  button.addEventListener("click", function (e) {
    e.stopPropagation();  // not a key of the key bar
    toggle();
    if (e.detail !== 0) canvas.focus();  // a click, not Enter on the button
  });

  // The outro fades the music away; the reader's end stops it.
  var watch = setInterval(function () {
    if (!ending && module._tessel_web_screen() === 4) {
      ending = true;
      if (state.context) {
        ramp(fader.gain, 0, fade_s);
        faded_at = state.context.currentTime + fade_s;
      }
    }
    if (module.tessel_has_ended) {
      clearInterval(watch);
      ending = true;
      button.hidden = true;
      var context = state.context;
      if (context)  // once the fade, if any, is over
        setTimeout(function () { context.close(); },
                   Math.max(0, faded_at - context.currentTime) * 1000);
      state.playing = false;
    }
  }, 100);
})();
