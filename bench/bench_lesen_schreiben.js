'use strict';
// Small reads beside full reads and writes: the load of bench_lesen.js (200 clients, 10,000 records
// per section, one request in ten a full GET /api/alles) once as it is and once with another one
// request in ten writing a new inbox entry. Per server tree and round both loads run one after the
// other, so that "before" and "after" share the same minutes of a busy machine; at the end, for
// each tree, the median over the rounds of what writes cost the small reads: p99 with writes over
// p99 without, and peak RSS with writes over peak RSS without.
// Usage: node bench/bench_lesen_schreiben.js [server tree …] [--runden N] [--sekunden S] [--clients C]
//   (no tree: this checkout's eingebettet/; run by hand, figures depend on the machine)
const { fuehreAus, mitte } = require('./bench_lesen');

async function main() {
  const arten = [{ name: ' without writes', schreiben: 0 }, { name: ' with 10% writes', schreiben: 0.1 }];
  const ergebnisse = await fuehreAus(arten, '10% GET /api/alles, with and without 10% POST /api/aktion eingang.neu');
  for (const [baum, jeArt] of ergebnisse) {
    const [ohne, mit] = arten.map((a) => jeArt.get(a.name));
    const verhaeltnis = (f) => mitte(mit.map((e, i) => f(e) / f(ohne[i]))).toFixed(2);
    console.log(`${baum}: with writes / without, median of ${mit.length} rounds: small-read p99 ${verhaeltnis((e) => e.p99)}×, ` +
      `peak RSS ${verhaeltnis((e) => e.rss)}× (goal: both at most 1.5×)`);
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
