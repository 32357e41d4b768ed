/* Platzhalter: Dieser eingebaute Server bedient nur den Desktop-Client Morva Quellwerk; ein Web-Frontend und diese Datei gehoeren nicht dazu. */
