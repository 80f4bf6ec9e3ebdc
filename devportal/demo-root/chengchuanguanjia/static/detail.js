// A software page: "?install" starts the download at once (the program opens it so), "?ad" shows the promotion.
document.addEventListener('DOMContentLoaded', function () {
  'use strict';
  var portal = window.VzPortal;
  var data = window.VzSoftData;
  var head = document.querySelector('.detail-head');
  var softid = Number(head.getAttribute('data-softid'));
  var soft = data.byId[softid];
  document.getElementById('detail-comment').textContent = soft.comment;
  document.getElementById('detail-description').textContent = soft.description;
  head.querySelector('.btn-download').addEventListener('click', function () { portal.download(softid, false); });
  var shots = document.querySelectorAll('#shots img');
  for (var i = 0; i < shots.length; ++i) {
    shots[i].addEventListener('click', function () {
      if (!portal.swiper(soft.shots, Number(this.getAttribute('data-shot')))) window.VzBridge.showAbsentNote();
    });
  }
  var query = window.location.search.replace(/^\?/, '').split('&');
  if (query.indexOf('ad') >= 0) document.getElementById('ad-strip').hidden = false;
  if (query.indexOf('install') >= 0) portal.download(softid, false);
});
