'use strict';
// Ersteinrichtung: Passwort senden, dann das 2FA-Geheimnis als QR-Code und als Text zeigen.
(function () {
  const $ = (id) => document.getElementById(id);

  function zeige(id) {
    for (const teil of ['lade', 'formular', 'ergebnis', 'ohne2fa', 'fertig']) $(teil).hidden = teil !== id;
  }

  async function pruefeStatus() {
    try {
      const antwort = await fetch('/api/einrichtung/status', { cache: 'no-store' });
      const status = await antwort.json();
      $('zweiFaktorZeile').hidden = status.zweiFaktorWaehlbar !== true;
      zeige(status.noetig === true ? 'formular' : 'fertig');
    } catch (e) {
      $('lade').textContent = 'Der Server antwortet nicht.';
    }
  }

  async function richteEin(ereignis) {
    ereignis.preventDefault();
    const passwort = $('passwort').value;
    $('fehler').textContent = '';
    if ([...passwort].length < 8) {
      $('fehler').textContent = 'Das Passwort braucht mindestens 8 Zeichen.';
      return;
    }
    if (passwort !== $('wiederholung').value) {
      $('fehler').textContent = 'Die beiden Passwörter sind verschieden.';
      return;
    }
    $('senden').disabled = true;
    try {
      const antwort = await fetch('/api/einrichtung', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify($('zweiFaktorZeile').hidden ? { passwort } : { passwort, zweiFaktor: $('zweiFaktor').checked }),
      });
      const daten = await antwort.json();
      if (!antwort.ok) throw new Error(daten.fehler || `HTTP ${antwort.status}`);
      $('passwort').value = '';
      $('wiederholung').value = '';
      if (daten.zweiFaktor === false) {
        zeige('ohne2fa');
        return;
      }
      $('qr').innerHTML = window.QR.alsSvg(window.QR.erzeuge(daten.otpauth), 0);
      $('geheimnis').textContent = daten.geheimnis;
      zeige('ergebnis');
    } catch (e) {
      $('fehler').textContent = e.message;
      $('senden').disabled = false;
    }
  }

  $('formular').addEventListener('submit', richteEin);
  pruefeStatus();
})();
