'use strict';
// Git-Statistik: Commits pro Projekt und Tag aus `git log` in den Projektordnern, das letzte Jahr.
const { execFile } = require('child_process');

function gitLog(ordner) {
  return new Promise((fertig) => {
    // Ohne Shell: der Ordner ist nur ein Argument und kann keinen Befehl einschleusen.
    execFile('git', ['-C', ordner, 'log', '--since=1 year ago', '--date=short', '--pretty=format:%ad'],
      { timeout: 15000, maxBuffer: 16 * 1024 * 1024, windowsHide: true },
      (fehler, ausgabe) => fertig({ fehler, ausgabe: String(ausgabe || '') }));
  });
}

async function statistik(kern) {
  const projekte = kern.store.daten.abschnitte.projekte.projekte || [];
  const commits = {};
  const ohneRepo = [];
  let fehlt = false;
  await Promise.all(projekte.map(async (p) => {
    if (!p || typeof p.ordner !== 'string' || !p.ordner || typeof p.id !== 'string') return;
    const { fehler, ausgabe } = await gitLog(p.ordner);
    if (fehler) {
      if (fehler.code === 'ENOENT') fehlt = true;
      else ohneRepo.push(p.name || p.id);
      return;
    }
    const tage = {};
    for (const tag of ausgabe.split('\n')) if (tag) tage[tag] = (tage[tag] || 0) + 1;
    if (Object.keys(tage).length) commits[p.id] = tage;
  }));
  const antwort = { commits };
  if (fehlt) antwort.fehler = 'git ist auf dem Server nicht installiert';
  if (ohneRepo.length) antwort.hinweis = `kein Git-Repository: ${ohneRepo.sort().join(', ')}`;
  return antwort;
}

function registriere(router, kern) {
  router.route('GET', '/api/statistik', () => statistik(kern));
}

module.exports = { registriere, statistik };
