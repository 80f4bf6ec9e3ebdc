// The search results of the program's search box: the page address's "keyword" (UTF-8, URL-encoded) decides which
// programs the cards show. Runs before the shared page script fills the cards.
document.addEventListener('DOMContentLoaded', function () {
  'use strict';
  var data = window.VzSoftData;
  var keyword = (new URLSearchParams(window.location.search).get('keyword') || '').trim();
  document.getElementById('search-cards').setAttribute('data-match', keyword);
  var found = data.list.filter(function (soft) { return data.matches(soft, keyword); }).length;
  document.title = (keyword ? keyword + ' - 搜索' : '搜索') + ' - 澄川软件管家';
  document.getElementById('search-title').textContent = keyword ? '“' + keyword + '”的搜索结果' : '软件搜索';
  document.getElementById('search-summary').textContent =
      keyword ? (found > 0 ? '找到 ' + found + ' 款相关软件' : '没有找到相关软件') : '软件库里的全部软件';
  document.getElementById('search-empty').hidden = found > 0;
});
