// The built-in phrase tables of the instruction writer, one per language, and their choice
// by locale.

#include <cstring>

#include "routing/route/InstructionWriter.h"

namespace OrvalisCore {

namespace {

// The 41 strings are matched to fields by position alone, so a phrase left out in the middle
// shifts all after it. The first eight run clockwise from straight ahead, with turning round in
// fifth place; then come the first five exits and, in fourteenth place, a lead-in for an exit
// number. Units come as singular and plural, so a form that does not change is given twice.
const PhraseTable kEnglish = {
    "go straight ahead", "turn slightly right", "turn right", "turn sharp right", "turn around where possible",
    "turn sharp left", "turn left", "turn slightly left", "take the first exit", "take the second exit",
    "take the third exit", "take the fourth exit", "take the fifth exit", "take exit number", "enter the roundabout",
    "take the next exit", "you have arrived", ".", "km", "km", "metre", "metres", "mile", "miles", "yard", "yards",
    "for", "after", "stay on", "continue", "and", "toll", "hour", "hours", "minute", "minutes", "second", "seconds",
    "rerouting...", "then", "on to"};

// Letters outside ASCII start here, so the bytes of the phrases depend on the encoding the file is
// saved and compiled in. The mark in eighteenth place is a comma where English has a full stop, as
// German writes decimals.
const PhraseTable kGerman = {
    "fahren Sie geradeaus", "biegen Sie halb rechts", "biegen Sie rechts", "biegen Sie scharf rechts",
    "wenn möglich, bitte wenden", "biegen Sie scharf links", "biegen Sie links", "biegen Sie halb links",
    "nehmen Sie die erste Ausfahrt", "nehmen Sie die zweite Ausfahrt", "nehmen Sie die dritte Ausfahrt",
    "nehmen Sie die vierte Ausfahrt", "nehmen Sie die fünfte Ausfahrt", "nehmen Sie Ausfahrt",
    "fahren Sie in den Kreisverkehr", "nehmen Sie die nächste Ausfahrt", "Sie haben Ihr Ziel erreicht", ",", "km",
    "km", "m", "m", "Meile", "Meilen", "Elle", "Ellen", "für", "nach", "folgen Sie", "folgen Sie der Straße", "und",
    "Maut", "Stunde", "Stunden", "Minute", "Minuten", "Sekunde", "Sekunden", "Neuberechnung im Gang...", "dann",
    "in"};

const PhraseTable kFrench = {
    "allez tout droit", "tournez légèrement à droite", "tournez à droite", "tournez fortement à droite",
    "si possible, faites demi-tour", "tournez fortement à gauche", "tournez à gauche", "tournez légèrement à gauche",
    "prenez la première sortie", "prenez la deuxième sortie", "prenez la troisième sortie",
    "prenez la quatrième sortie", "prenez la cinquième sortie", "prenez la sortie numéro", "entrez dans le giratoire",
    "prenez la prochaine sortie", "vous avez atteint votre destination", ",", "km", "km", "m", "m", "mile", "miles",
    "yard", "yards", "pour", "après", "suivez", "continuez", "et", "péage", "heure", "heures", "minute", "minutes",
    "seconde", "secondes", "recalculant l'itinéraire...", "puis", "dans"};

const PhraseTable kSpanish = {
    "siga recto", "gire ligeramente a la derecha", "gire hacia la derecha", "gire pronunciadamente a la derecha",
    "cambie de sentido cuando pueda", "gire pronunciadamente a la izquierda", "gire hacia la izquierda",
    "gire ligeramente a la izquierda", "tome la primera salida", "tome la segunda salida", "tome la tercera salida",
    "tome la cuarta salida", "tome la quinta salida", "tome la salida número", "entre en la rotonda",
    "tome la próxima salida", "ha llegado a su destino", ",", "km", "km", "m", "m", "mile", "miles", "yard", "yards",
    "durante", "después de", "siga", "siga la carretera", "y", "peaje", "hora", "horas", "minuto", "minutos",
    "segundo", "segundos", "recalculando la ruta...", "luego", "en"};

// The word "och" stands in places 31 and 40, where English has "and" and "then"; changing one
// leaves the other.
const PhraseTable kSwedish = {
    "kör rakt fram", "sväng halvt höger", "sväng höger", "sväng skarpt åt höger", "om möjligt, gör en U-sväng",
    "sväng skarpt åt vänster", "sväng vänster", "sväng halvt vänster", "ta första avfarten", "ta andra avfarten",
    "ta tredje avfarten", "ta fjärde avfarten", "ta femte avfarten", "ta avfart nummer", "kör in i rondellen",
    "ta nästa avfarten", "du har anlänt till din destination", ",", "km", "km", "meter", "meter", "engelska mil",
    "engelska mil", "yard", "yards", "för", "om", "följ", "fortsätt", "och", "vägtull", "timme", "timmar", "minut",
    "minuter", "sekund", "sekunder", "rutten räknas om...", "och", "in på"};

// The sharp turns carry their qualifier after a comma, so a phrase may itself hold the mark used
// in eighteenth place and cannot be split at commas.
const PhraseTable kPortuguese = {
    "dirija em frente", "vire levemente à direita", "vire à direita", "vire à direita, curva fechada",
    "quando possível, dê a volta", "vire à esquerda, curva fechada", "vire à esquerda", "vire levemente à esquerda",
    "pegue a primeira saída", "pegue a segunda saída", "pegue a terceira saída", "pegue a quarta saída",
    "pegue a quinta saída", "pegue saída", "pegue a rotatória", "pegue a próxima saída", "você chegou ao destino",
    ",", "km", "km", "m", "m", "milha", "milhas", "yard", "yards", "durante", "depois de", "siga", "continue", "e",
    "pedágio", "hora", "horas", "minuto", "minutos", "segundo", "segundos", "recalculando a rota...", "e depois",
    "na"};

// A new language needs its table, an entry here, a larger size in this type and in that of
// AllPhraseTables, and a test in GetPhraseTable. A size raised without an entry leaves a null
// pointer at the end.
const std::array<const PhraseTable*, 6> kAll = {&kEnglish, &kGerman, &kFrench, &kSpanish, &kSwedish, &kPortuguese};

}  // namespace

const PhraseTable& GetPhraseTable(const char* locale) {
    // Each character is checked before the next is read, so an empty or one-character locale is
    // not read past its end and gets English.
    if (!locale || !locale[0] || !locale[1]) return kEnglish;
    // Only two characters count, and case matters: "de", "de_AT" and "de-CH" give German, "DE"
    // gives English.
    const auto is = [locale](const char* code) { return std::strncmp(locale, code, 2) == 0; };
    if (is("de")) return kGerman;
    if (is("es")) return kSpanish;
    if (is("fr")) return kFrench;
    // "se" is the country code, which locales of Swedish were once given with; "sv" is
    // the language.
    if (is("sv") || is("se")) return kSwedish;
    if (is("pt")) return kPortuguese;
    // English serves "en" as well as languages without a table, so a caller always gets a table,
    // and one that lives as long as the program.
    return kEnglish;
}

const std::array<const PhraseTable*, 6>& AllPhraseTables() { return kAll; }

}  // namespace OrvalisCore
