'use strict';
// Ein neues Projekt in einem Schritt: Datensatz anlegen und, wenn gewünscht, im Projektordner ein
// Git-Repo und im Obsidian-Vault eine Notiz. Ordner und Vault müssen auf dem Rechner dieses Servers
// liegen; sonst sagt ein Hinweis, was nicht angelegt wurde.
const fs = require('fs');
const path = require('path');
const { execFile } = require('child_process');
const { fehler } = require('./router');
const { pruefeObjekt, relativerPfadFehler } = require('./sicherheit');
const { neueId, jetzt } = require('./store');
const { AKTIONEN } = require('./aktionen');

const { id: _ohneId, ...PROJEKT_FELDER } = AKTIONEN['projekt.update'].felder;
const FELDER = { ...PROJEKT_FELDER, name: { ...PROJEKT_FELDER.name, pflicht: true } };
const KOERPER = {
  felder: { typ: 'objekt', pflicht: true },
  obsidianAnlegen: { typ: 'bool' },
  gitAnlegen: { typ: 'bool' },
};

function istOrdner(p) {
  try {
    return fs.statSync(p).isDirectory();
  } catch (e) {
    return false;
  }
}

function gitInit(ordner) {
  return new Promise((fertig) => {
    execFile('git', ['init', '-b', 'main'], { cwd: ordner, windowsHide: true, timeout: 30000 }, (e, _aus, err) => {
      if (!e) fertig(null);
      else fertig((String(err || '').trim().split('\n').pop() || e.message).trim());
    });
  });
}

async function legeRepoAn(ordner, hinweise) {
  if (!ordner || !path.isAbsolute(ordner) || !istOrdner(ordner)) {
    hinweise.push(`Kein Git-Repo angelegt: den Ordner „${ordner || ''}“ gibt es auf dem Server nicht.`);
    return;
  }
  if (fs.existsSync(path.join(ordner, '.git'))) {
    hinweise.push('Im Ordner gibt es schon ein Git-Repo.');
    return;
  }
  const f = await gitInit(ordner);
  hinweise.push(f ? `Git-Repo nicht angelegt: ${f}` : 'Git-Repo angelegt (Zweig main).');
}

function legeNotizAn(vault, notiz, p, hinweise) {
  if (!vault || !path.isAbsolute(vault) || !istOrdner(vault)) {
    hinweise.push('Keine Obsidian-Notiz angelegt: in den Einstellungen ist kein Vault auf diesem Server eingetragen.');
    return null;
  }
  const relativ = notiz || `Projekte/${p.name.replace(/[<>:"/\\|?*\u0000-\u001f]/g, '_')}.md`;
  const f = relativerPfadFehler(relativ);
  if (f) {
    hinweise.push(`Keine Obsidian-Notiz angelegt: der Pfad ${f}.`);
    return null;
  }
  const ziel = path.join(vault, ...relativ.split('/').filter((t) => t !== ''));
  if (fs.existsSync(ziel)) {
    hinweise.push(`Obsidian-Notiz „${relativ}“ gibt es schon.`);
    return relativ;
  }
  fs.mkdirSync(path.dirname(ziel), { recursive: true });
  fs.writeFileSync(ziel, `# ${p.name}\n\n${p.beschreibung ? `${p.beschreibung}\n\n` : ''}## Nächster Schritt\n\n${p.naechster || ''}\n`, { flag: 'wx' });
  hinweise.push(`Obsidian-Notiz „${relativ}“ angelegt.`);
  return relativ;
}

async function legeProjektAn(kern, anfrage) {
  const k = pruefeObjekt(anfrage.koerper, KOERPER, 'Anfrage');
  const d = pruefeObjekt(k.felder, FELDER, 'felder');
  const name = d.name.trim();
  const p = {
    id: neueId('p'), name, beschreibung: d.beschreibung || '', status: d.status || 'idee',
    prioritaet: d.prioritaet || 'mittel', fortschritt: d.fortschritt || 0, naechster: d.naechster || '',
    tags: d.tags || [], archiviert: false, erstellt: jetzt(), aktualisiert: jetzt(), notizen: d.notizen || '', aufgaben: [],
  };
  for (const schluessel of ['ordner', 'obsidian', 'dateien']) {
    const wert = typeof d[schluessel] === 'string' ? d[schluessel].trim() : '';
    if (wert) p[schluessel] = wert;
  }
  const hinweise = [];
  if (k.gitAnlegen) await legeRepoAn(p.ordner, hinweise);
  if (k.obsidianAnlegen) {
    const vault = kern.store.daten.abschnitte.einstellungen.pfade?.obsidianVault || '';
    const notiz = legeNotizAn(vault, p.obsidian, p, hinweise);
    if (notiz && !p.obsidian) p.obsidian = notiz;
  }
  kern.store.aendere((kopie) => {
    const a = kopie.abschnitte;
    a.projekte.projekte.push(p);
    const e = { id: neueId('v'), zeit: jetzt(), wer: 'ich', text: `Projekt „${name}“ angelegt`, art: 'projekt', projekt: p.id, daten: null };
    a.verlauf.eintraege.push(e);
  });
  kern.ereignisse.aenderung('projekte', 'ich', anfrage.sitzung.id);
  kern.ereignisse.verlaufGeaendert('ich');
  return { projekt: { id: p.id, name: p.name }, hinweise };
}

function registriere(router, kern) {
  router.route('POST', '/api/projekt-anlegen', (a) => legeProjektAn(kern, a));
}

module.exports = { registriere };
