// Template previews open in the program's picture viewer; using a template needs the template package.
document.addEventListener('DOMContentLoaded', function () {
  'use strict';
  var portal = window.VzPortal;
  var pictures = document.querySelectorAll('#templates img');
  var paths = [];
  for (var i = 0; i < pictures.length; ++i) paths.push(pictures[i].getAttribute('src'));
  for (var j = 0; j < pictures.length; ++j) {
    pictures[j].addEventListener('click', function () {
      if (!portal.swiper(paths, Number(this.getAttribute('data-shot')))) window.VzBridge.showAbsentNote();
    });
  }
  var uses = document.querySelectorAll('.use-template');
  for (var k = 0; k < uses.length; ++k) {
    uses[k].addEventListener('click', function () { portal.download(2103, false); });
  }
});
