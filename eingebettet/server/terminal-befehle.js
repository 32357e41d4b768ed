'use strict';
// Gespeicherte Terminal-Befehle: eine feste Standardliste und die eigenen Befehle aus dem Store.
const { fehler } = require('./router');
const { pruefeObjekt, pruefeEindeutig } = require('./sicherheit');
const { neueId } = require('./store');

// Je Eintrag [titel, befehl, notiz, aendert]: aendert heißt, der Befehl verändert etwas am System.
const STANDARD = [
  { gruppe: 'System', befehle: [
    ['Speicherplatz', 'df -h', 'Belegung der Laufwerke', false],
    ['Arbeitsspeicher', 'free -h', '', false],
    ['Laufzeit und Last', 'uptime', '', false],
    ['Prozesse nach CPU', 'ps aux --sort=-%cpu | head -n 15', '', false],
    ['Größte Ordner hier', 'du -sh * 2>/dev/null | sort -h | tail -n 15', '', false],
  ] },
  { gruppe: 'Dienste', befehle: [
    ['Laufende Dienste', 'systemctl list-units --type=service --state=running', '', false],
    ['Fehlgeschlagene Dienste', 'systemctl --failed', '', false],
    ['Server-Protokoll', 'journalctl -u morva-quellwerk -n 100 --no-pager', '', false],
    ['Server neu starten', 'sudo systemctl restart morva-quellwerk', 'Trennt auch dieses Terminal', true],
  ] },
  { gruppe: 'Netz', befehle: [
    ['Offene Ports', 'ss -tulpn', '', false],
    ['Adressen', 'ip -brief address', '', false],
    ['Firewall', 'sudo ufw status verbose', '', false],
  ] },
  { gruppe: 'Docker', befehle: [
    ['Container', 'docker ps', '', false],
    ['Alle Container', 'docker ps -a', '', false],
    ['Aufräumen', 'docker system prune', 'Löscht gestoppte Container und ungenutzte Abbilder', true],
  ] },
  { gruppe: 'Pakete', befehle: [
    ['Aktualisierungen suchen', 'sudo apt update && apt list --upgradable', '', true],
    ['Alles aktualisieren', 'sudo apt upgrade', '', true],
  ] },
  { gruppe: 'Git', befehle: [
    ['Stand', 'git status', '', false],
    ['Letzte Commits', 'git log --oneline -n 20', '', false],
    ['Holen', 'git pull --ff-only', '', true],
  ] },
];

const MAX_EIGENE = 500;

function eigene(kern) {
  const liste = kern.store.daten.terminalBefehle;
  return Array.isArray(liste) ? liste : [];
}

// Eine Zeile ohne Zeilenumbruch und ohne Steuerzeichen, nach dem Trimmen nicht leer (wenn Pflicht).
function einzeilig(pflicht) {
  return (w) => {
    if (/[\u0000-\u0008\u000a-\u001f\u007f]/.test(w)) return 'darf keinen Zeilenumbruch und keine Steuerzeichen enthalten';
    if (pflicht && !w.trim()) return 'darf nicht leer sein';
    return null;
  };
}

const FELDER = {
  id: { typ: 'text', max: 100 },
  titel: { typ: 'text', pflicht: true, max: 80, pruefe: einzeilig(true) },
  befehl: { typ: 'text', pflicht: true, max: 1000, pruefe: einzeilig(true) },
  gruppe: { typ: 'text', max: 40, pruefe: einzeilig(false) },
  notiz: { typ: 'text', max: 300, pruefe: einzeilig(false) },
};

// Die eigenen Befehle einer Sicherung, nach denselben Regeln wie beim Speichern, jeder mit eigener Id.
function pruefeSicherung(liste) {
  if (!Array.isArray(liste)) throw fehler(422, '„terminalBefehle“ ist keine Liste.');
  if (liste.length > MAX_EIGENE) throw fehler(422, `Höchstens ${MAX_EIGENE} eigene Befehle.`);
  liste.forEach((b, i) => {
    try {
      pruefeObjekt(b, { ...FELDER, id: { ...FELDER.id, pflicht: true } });
    } catch (e) {
      throw fehler(422, `„terminalBefehle[${i}]“: ${e.message}`);
    }
  });
  pruefeEindeutig(liste, 'id', 'terminalBefehle');
}

function registriere(router, kern) {
  router.route('GET', '/api/terminal/befehle', () => ({ standard: STANDARD, eintraege: eigene(kern) }), { tresor: true });

  router.route('POST', '/api/terminal/befehle/speichern', (a) => {
    const k = pruefeObjekt(a.koerper, FELDER);
    return kern.store.aendere((kopie) => {
      if (!Array.isArray(kopie.terminalBefehle)) kopie.terminalBefehle = [];
      const liste = kopie.terminalBefehle;
      const werte = { titel: k.titel, befehl: k.befehl, gruppe: k.gruppe || '', notiz: k.notiz || '' };
      if (k.id) {
        const e = liste.find((b) => b.id === k.id);
        if (!e) throw fehler(404, 'Diesen Befehl gibt es nicht (mehr).');
        Object.assign(e, werte);
        return { id: e.id };
      }
      if (liste.length >= MAX_EIGENE) throw fehler(400, `Höchstens ${MAX_EIGENE} eigene Befehle.`);
      const id = neueId('tb');
      liste.push({ id, ...werte });
      return { id };
    });
  }, { tresor: true });

  router.route('POST', '/api/terminal/befehle/loeschen', (a) => {
    const k = pruefeObjekt(a.koerper, { id: { typ: 'text', pflicht: true, max: 100 } });
    return kern.store.aendere((kopie) => {
      const liste = Array.isArray(kopie.terminalBefehle) ? kopie.terminalBefehle : [];
      const i = liste.findIndex((b) => b.id === k.id);
      if (i < 0) throw fehler(404, 'Diesen Befehl gibt es nicht (mehr).');
      liste.splice(i, 1);
      kopie.terminalBefehle = liste;
      return { geloescht: true };
    });
  }, { tresor: true });
}

module.exports = { registriere, pruefeSicherung, STANDARD };
