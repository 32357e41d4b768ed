'use strict';
// Small reads while large ones run: the built-in server with 10,000 projects, inbox and change-log
// entries, 200 clients that each send one request after the other, one request in ten a full
// GET /api/alles and the rest GET /api/daten/einstellungen. Reports the latency of the small reads
// (median, p99, max) per server tree; several trees are run in turns, so that "before" and "after"
// share the same minutes of a busy machine, and the median of each tree's runs is given at the end.
// Usage: node bench/bench_lesen.js [server tree …] [--runden N] [--sekunden S] [--clients C]
//   (no tree: this checkout's eingebettet/; run by hand, figures depend on the machine)
const { spawn } = require('child_process');
const crypto = require('crypto');
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const { Worker, isMainThread, parentPort, workerData } = require('worker_threads');

const TOKEN = 'bench-token-aaaaaaaaaaaaaaaaaaaaaaaa';

function store() {
  const projekte = [];
  const eingang = [];
  const verlauf = [];
  for (let i = 0; i < 10000; i++) {
    projekte.push({
      id: `p${i}`, name: `Projekt Nummer ${i}`, beschreibung: 'Eine Beschreibung mit Umlauten: äöü', status: 'idee',
      prioritaet: 'hoch', fortschritt: i % 101, naechster: `Nächster Schritt ${i}`, tags: [`tag${i % 40}`, 'web'],
      archiviert: false, erstellt: '2026-01-01T00:00:00Z', aktualisiert: '2026-05-01T12:00:00Z', notizen: '',
      aufgaben: [{ id: `a${i}`, text: `Aufgabe ${i}`, fertig: false, erstellt: '2026-05-01T10:00:00Z', faellig: '2026-06-01' }],
    });
    eingang.push({ id: `e${i}`, text: `Eingang ${i}`, erstellt: '2026-05-02T10:00:00Z', wer: 'ich', art: 'aufgabe',
      wichtigkeit: 'mittel', status: 'neu', anhaenge: [], projekt: `p${i}` });
    verlauf.push({ id: `v${i}`, zeit: '2026-05-03T10:00:00Z', wer: 'claude', text: 'Änderung', projekt: `p${i}`, art: 'projekt', daten: null });
  }
  return {
    format: 1,
    abschnitte: { projekte: { projekte }, eingang: { eintraege: eingang }, verlauf: { eintraege: verlauf } },
    zugang: null,
    sitzungen: [{ id: 's-bench', hash: crypto.createHash('sha256').update(TOKEN).digest('hex'), art: 'app', name: 'Bench', dauerhaft: true, erstellt: new Date().toISOString() }],
  };
}

function starteServer(baum, daten) {
  const umgebung = {};
  for (const [k, v] of Object.entries(process.env)) if (!k.startsWith('TW_')) umgebung[k] = v;
  const kind = spawn(process.execPath, [path.join(baum, 'server', 'index.js')], {
    cwd: baum, stdio: ['ignore', 'pipe', 'inherit'],
    env: { ...umgebung, TW_DATA: daten, TW_PORT: '0', TW_CONFIG: path.join(daten, '..', 'config.json') },
  });
  return new Promise((fertig, fehler) => {
    let text = '';
    kind.stdout.on('data', (d) => {
      text += d;
      const t = /:(\d+)\s*$/m.exec(text.split('\n')[0]);
      if (t && text.includes('\n')) fertig({ kind, port: Number(t[1]) });
    });
    kind.on('exit', (c) => fehler(new Error(`server ended with ${c}`)));
  });
}

// One worker: its share of the clients, each sending one request after the other until the time is up.
// anteil: the share of full reads; schreiben: the share of writes (a new inbox entry each).
async function clients({ port, anzahl, ms, anteil, schreiben = 0 }) {
  const agent = new http.Agent({ keepAlive: true, maxSockets: anzahl });
  const klein = [];
  let gross = 0;
  let geschrieben = 0;
  const hol = (pfad, koerper) => new Promise((fertig, fehler) => {
    const kopf = { Authorization: `Bearer ${TOKEN}` };
    if (koerper) Object.assign(kopf, { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(koerper) });
    const req = http.request({ host: '127.0.0.1', port, path: pfad, agent, method: koerper ? 'POST' : 'GET', headers: kopf }, (res) => {
      res.on('data', () => {});
      res.on('end', () => (res.statusCode === 200 ? fertig() : fehler(new Error(`${pfad}: HTTP ${res.statusCode}`))));
    });
    req.on('error', fehler);
    req.end(koerper);
  });
  const ende = Date.now() + ms;
  // Each client's first request opens its connection; it is not counted, so that the figures are
  // those of reads on open connections (a storm of 200 connects can cost a SYN retry of a second).
  await Promise.all(Array.from({ length: anzahl }, async () => {
    await hol('/api/daten/einstellungen');
    while (Date.now() < ende) {
      const wurf = Math.random();
      if (wurf < anteil) {
        await hol('/api/alles');
        gross++;
      } else if (wurf < anteil + schreiben) {
        await hol('/api/aktion', JSON.stringify({ typ: 'eingang.neu', daten: { text: `Neu ${geschrieben++}` } }));
      } else {
        const t = process.hrtime.bigint();
        await hol('/api/daten/einstellungen');
        klein.push(Number(process.hrtime.bigint() - t) / 1e6);
      }
    }
  }));
  agent.destroy();
  return { klein, gross, geschrieben };
}

function quantil(sortiert, q) {
  return sortiert[Math.min(sortiert.length - 1, Math.floor(q * sortiert.length))];
}

// The peak resident memory of a process so far, in MiB (Linux).
function spitzeMib(pid) {
  try {
    const t = /^VmHWM:\s+(\d+) kB/m.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'));
    return t ? Number(t[1]) / 1024 : NaN;
  } catch (e) {
    return NaN;
  }
}

// optionen: clients, worker, sekunden, and schreiben (the share of writes, default none).
async function lauf(baum, vorlage, optionen) {
  const ordner = fs.mkdtempSync(path.join(os.tmpdir(), 'qw-lesen-'));
  const daten = path.join(ordner, 'daten');
  fs.mkdirSync(daten);
  fs.writeFileSync(path.join(daten, 'store.json'), vorlage);
  const server = await starteServer(baum, daten);
  try {
    // Warm up: the first reads build what the server keeps.
    await clients({ port: server.port, anzahl: 4, ms: 500, anteil: 0.5 });
    const je = Math.ceil(optionen.clients / optionen.worker);
    const teile = await Promise.all(Array.from({ length: optionen.worker }, () => new Promise((fertig, fehler) => {
      const w = new Worker(__filename, {
        workerData: { port: server.port, anzahl: je, ms: optionen.sekunden * 1000, anteil: 0.1, schreiben: optionen.schreiben || 0 },
      });
      w.on('message', fertig);
      w.on('error', fehler);
    })));
    const klein = teile.flatMap((t) => t.klein).sort((a, b) => a - b);
    const gross = teile.reduce((n, t) => n + t.gross, 0);
    const geschrieben = teile.reduce((n, t) => n + t.geschrieben, 0);
    return {
      median: quantil(klein, 0.5), p99: quantil(klein, 0.99), max: klein[klein.length - 1], klein: klein.length, gross, geschrieben,
      rss: spitzeMib(server.kind.pid),
    };
  } finally {
    server.kind.kill('SIGKILL');
    fs.rmSync(ordner, { recursive: true, force: true });
  }
}

const mitte = (werte) => werte.slice().sort((a, b) => a - b)[Math.floor(werte.length / 2)];

// Runs each tree with each kind of load ({ name, schreiben }) in turns and prints every run and the
// median of each tree and kind; returns the runs by tree, then by kind.
async function fuehreAus(arten, was) {
  const argumente = process.argv.slice(2);
  const optionen = { runden: 3, sekunden: 10, clients: 200, worker: 4 };
  const baeume = [];
  for (let i = 0; i < argumente.length; i++) {
    const t = /^--(runden|sekunden|clients)$/.exec(argumente[i]);
    if (t) optionen[t[1]] = Number(argumente[++i]);
    else baeume.push(path.resolve(argumente[i]));
  }
  if (baeume.length === 0) baeume.push(path.resolve(__dirname, '..', 'eingebettet'));
  const vorlage = JSON.stringify(store());
  console.log(`store ${(vorlage.length / 1e6).toFixed(1)} MB; ${optionen.clients} clients, ${was}, ${optionen.sekunden} s per run`);
  const ergebnisse = new Map(baeume.map((b) => [b, new Map(arten.map((a) => [a.name, []]))]));
  for (let r = 0; r < optionen.runden; r++) {
    for (const baum of baeume) {
      for (const art of arten) {
        const e = await lauf(baum, vorlage, { ...optionen, schreiben: art.schreiben });
        ergebnisse.get(baum).get(art.name).push(e);
        console.log(`${baum}${art.name} run ${r + 1}: small reads median ${e.median.toFixed(1)} ms, p99 ${e.p99.toFixed(1)} ms, ` +
          `max ${e.max.toFixed(1)} ms (${e.klein} small, ${e.gross} full reads, ${e.geschrieben} writes), peak RSS ${e.rss.toFixed(0)} MiB`);
      }
    }
  }
  for (const [baum, jeArt] of ergebnisse) {
    for (const [name, liste] of jeArt) {
      console.log(`${baum}${name}: median of ${liste.length} runs: small-read median ${mitte(liste.map((e) => e.median)).toFixed(1)} ms, ` +
        `p99 ${mitte(liste.map((e) => e.p99)).toFixed(1)} ms, full reads per run ${mitte(liste.map((e) => e.gross))}, ` +
        `peak RSS ${mitte(liste.map((e) => e.rss)).toFixed(0)} MiB`);
    }
  }
  return ergebnisse;
}

if (!isMainThread) {
  clients(workerData).then((e) => parentPort.postMessage(e));
} else if (require.main === module) {
  fuehreAus([{ name: '', schreiben: 0 }], '10% GET /api/alles').catch((e) => {
    console.error(e);
    process.exit(1);
  });
}

module.exports = { fuehreAus, mitte };
