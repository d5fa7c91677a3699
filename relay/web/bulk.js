// The bulk page's only script: the button that copies every short link of
// the results, one line per address, empty where it was refused. Without
// it the page is a plain form, and the links can still be copied from
// their box by hand.
"use strict";

(function () {
  const button = document.getElementById("copy-all");
  const links = document.getElementById("all-links");
  const done = document.getElementById("copy-done");
  if (!button || !links || !done) return;

  // The clipboard API needs a secure context (https, or the loopback
  // address); over plain http the older copy of a selection still works.
  async function copy(text) {
    if (navigator.clipboard && window.isSecureContext) {
      try {
        await navigator.clipboard.writeText(text);
        return true;
      } catch (error) {
        // Refused (no focus, no permission): fall back to the selection.
      }
    }
    links.focus();
    links.select();
    return document.execCommand("copy");
  }

  button.hidden = false;
  button.addEventListener("click", async function () {
    done.hidden = true;
    done.hidden = !(await copy(links.value));
  });
})();
