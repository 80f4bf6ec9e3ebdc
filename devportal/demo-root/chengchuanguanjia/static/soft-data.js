// The demo catalogue as the pages show it: the programs whose installers the devportal serves under /packages/.
// "package" is what the download buttons fetch; "update" is the later package the upgrade page offers; "reg" the
// registry keys whose presence proves the install; "checkName" the name the installed check compares with the
// programs' display names.
window.VzSoftData = (function () {
  'use strict';
  var uninstallKey = 'HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\';
  var list = [
    {
      softid: 2101, name: '演示工具', version: '1.2.3', size: '约 60 KB', kind: '64 位安装程序',
      category: 'office', tags: ['office', 'pdf'],
      comment: '小巧的文本演示工具，装好后可以体验软件升级提醒',
      description: '演示工具是一个小巧的 64 位程序：安装到 Program Files，写入卸载信息，卸载时把自己清理干净。' +
          '新版本 1.3.0 已经上线，安装本版本后，“软件升级”页会提醒您升级。',
      page: '/chengchuanguanjia/2101.html',
      logo: '/chengchuanguanjia/static/img/logo-2101.svg',
      icon: '/icons/2101.png',
      package: '/packages/demo_tool.exe', filename: 'demo_tool.exe', param: '/S',
      update: {version: '1.3.0', package: '/packages/demo_tool_1.3.0.exe', filename: 'demo_tool_1.3.0.exe'},
      reg: [uninstallKey + 'VzDemoTool'], checkName: '演示工具',
      shots: ['/chengchuanguanjia/static/img/shot-2101-1.png', '/chengchuanguanjia/static/img/shot-2101-2.png']
    },
    {
      softid: 2102, name: '三十二位演示', version: '3.2.1', size: '约 60 KB', kind: '32 位安装程序',
      category: 'game', tags: ['game', 'bibei'],
      comment: '32 位安装程序，装在 Program Files (x86) 里的游戏助手演示',
      description: '三十二位演示是一个 32 位安装程序：它把文件放进 Program Files (x86)，卸载信息写在 32 位注册表视图中。',
      page: '/chengchuanguanjia/2102.html',
      logo: '/chengchuanguanjia/static/img/logo-2102.svg',
      icon: '/icons/2102.png',
      package: '/packages/demo_tool32.exe', filename: 'demo_tool32.exe', param: '/S',
      reg: [uninstallKey + 'VzDemoTool32'], checkName: '三十二位演示',
      shots: ['/chengchuanguanjia/static/img/shot-2102-1.png']
    },
    {
      softid: 2103, name: '演示安装包', version: '2.0.1', size: '约 30 KB', kind: 'Windows Installer 安装包',
      category: 'office', tags: ['office', 'ppt', 'bibei'],
      comment: 'MSI 格式的办公模版包，由 Windows Installer 安装',
      description: '演示安装包是一个 Windows Installer (MSI) 安装包，内含 PPT 模版的说明文件，由系统的安装程序打开安装。',
      page: '/chengchuanguanjia/2103.html',
      logo: '/chengchuanguanjia/static/img/logo-2103.svg',
      icon: '/icons/2103.png',
      package: '/packages/demo_package.msi', filename: 'demo_package.msi', param: '',
      reg: [uninstallKey + '{6F1D3C1E-2B7A-4C55-9E0B-3A5F7D2C8B41}'], checkName: 'VzDemoPackage',
      shots: ['/chengchuanguanjia/static/img/shot-2103-1.png']
    },
    {
      softid: 2104, name: '残留演示', version: '0.9.1', size: '约 60 KB', kind: '64 位安装程序',
      category: 'game', tags: ['game', 'bibei'],
      comment: '带存档与设置的小游戏演示，卸载后可体验残留清理',
      description: '残留演示安装时会在用户目录写下设置、缓存和日志，卸载程序不会删除它们：' +
          '卸载后“软件卸载”页会列出这些残留文件，点“清除残留”即可删除。它在注册表里保存的语言选项' +
          '（HKEY_CURRENT_USER\\Software\\VzLeftoverDemo）留给重新安装时使用，残留清理只删除文件，不删除注册表项。',
      page: '/chengchuanguanjia/2104.html',
      logo: '/chengchuanguanjia/static/img/logo-2104.svg',
      icon: '/icons/2104.png',
      package: '/packages/leftover_demo.exe', filename: 'leftover_demo.exe', param: '/S',
      reg: [uninstallKey + 'VzLeftoverDemo'], checkName: '残留演示',
      shots: ['/chengchuanguanjia/static/img/shot-2104-1.png', '/chengchuanguanjia/static/img/shot-2104-2.png']
    }
  ];
  var byId = {};
  for (var i = 0; i < list.length; ++i) byId[list[i].softid] = list[i];
  // A program matches a search text when its name, comment or description holds every word of the text (without
  // regard to case); an empty text matches every program.
  function matches(soft, text) {
    var words = String(text || '').toLowerCase().split(/\s+/).filter(function (word) { return word !== ''; });
    var haystack = (soft.name + ' ' + soft.comment + ' ' + soft.description).toLowerCase();
    return words.every(function (word) { return haystack.indexOf(word) >= 0; });
  }
  return {list: list, byId: byId, matches: matches};
})();
