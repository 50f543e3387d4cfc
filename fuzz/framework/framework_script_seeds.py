#!/usr/bin/env python3
"""Writes the seed scripts of fuzz_framework_script (FrameworkScriptFuzz.cpp describes the
encoding): routes planned and driven, the shared data set, files of every kind loaded,
style sheets and view states, hostile view numbers and counts, finds and traffic.

Usage: fuzz/framework/framework_script_seeds.py fuzz/corpus/framework_script
"""
import os
import sys

# Operations, in the order of TRunner::kOperations; SECOND marks the second framework.
(LOAD_OBJECTS, ROUTES, LOAD_FILES, LOAD_FONT, STYLE_SHEETS, VIEW_STATES, VIEW, CONVERSIONS, FINDS, TRAFFIC,
 ROUTING, NAVIGATION, SHARED_SET, OBJECTS, MEASURES, TRACKING, DRAW) = range(17)
SECOND = 0x80
MAP_UNITS, DEGREES, PIXELS = 2, 0, 1
HOSTILE = 0x80  # + index into kHostile
HUGE, NAN, INF = HOSTILE + 5, HOSTILE + 11, HOSTILE + 12


def blob(data):
    data = data.encode() if isinstance(data, str) else data
    if len(data) < 0xC0:
        return bytes([len(data)]) + data
    return bytes([0xC0 + len(data) // 256, len(data) % 256]) + data


def near(dx_metres, dy_metres):
    """A map-unit point of the town, in steps of 10 m from its middle (600, 400)."""
    return bytes([MAP_UNITS, 64 + dx_metres // 10, 64 + dy_metres // 10])


def along_harbour_road(x):
    return near(x - 600, 100 - 400)


GPX_TRACK = ('<gpx version="1.1"><trk><trkseg><trkpt lat="50.1510" lon="-5.0550"/>'
             '<trkpt lat="50.1515" lon="-5.0530"/></trkseg></trk></gpx>')
GPX_ROUTE = ('<gpx version="1.1"><rte><rtept lat="50.1509" lon="-5.0600"/>'
             '<rtept lat="50.1563" lon="-5.0432"/></rte></gpx>')
KML = ('<kml xmlns="http://www.opengis.net/kml/2.2"><Placemark><name>Quay</name>'
       '<Point><coordinates>-5.052,50.150</coordinates></Point></Placemark></kml>')
SHEET = ('<OrvalisStyleSheet><layer name="road"><label font-size="9" color="#000000"/>'
         '<line width="2" fill="#000000"/></layer></OrvalisStyleSheet>')
VIEW_STATE = ("<OrvalisViewState width_in_pixels='24' height_in_pixels='20' view_center_degrees='-5.052,50.153' "
              "scale_denominator='4000' rotation_degrees='30' perspective='true'/>")
PERSPECTIVE = ("<OrvalisPerspectiveParam position_degrees='-5.05,50.15' auto_position='false' height_in_meters='50' "
               "declination_degrees='40' field_of_view_degrees='30'/>")
CONFIG = ('<OrvalisConfig><abbreviations><abbrev long="Road" short="Rd"/></abbreviations></OrvalisConfig>')


def plan(second=False):
    """StartNavigation from the west end of Harbour Road to the north-east corner."""
    op = ROUTING | (SECOND if second else 0)
    return bytes([op, 2, 2]) + along_harbour_road(0) + b'\0' + near(600, 300) + b'\0'


def fix(x):
    # validity: time, position, speed, course; then the point, a second later, 30 km/h east.
    return bytes([NAVIGATION, 0, 0x0F]) + along_harbour_road(x) + bytes([0x41, 0x40, 0x40 + 15])


def seeds(corpus):
    png = open(os.path.join(corpus, '..', 'image', 'grey1.png'), 'rb').read()
    ovms = open(os.path.join(corpus, '..', 'ovms', 'version3'), 'rb').read()
    return {
        'route_and_drive': b'\0' + plan() + b''.join(fix(x) for x in (20, 60, 100, 160, 240)) +
        bytes([ROUTING, 8, ROUTES, 2, TRACKING, 0, TRACKING, 9, DRAW, 1]),
        # The first loads a map into the set and plans, the second unloads it, the first goes on.
        'shared_set': b'\2' + bytes([SHARED_SET, 10]) + plan() + bytes([SHARED_SET | SECOND, 2, ROUTES, 2]) +
        bytes([TRAFFIC, 0, 0x40, 0, 7]) + near(0, 0) + bytes([DRAW, 1]),
        'files': b'\0' + bytes([LOAD_FILES, 0, 0]) + blob(GPX_TRACK) + bytes([ROUTES, 1, 0]) + blob(GPX_ROUTE) +
        b'\1' + bytes([LOAD_OBJECTS, 0, 0, 5]) + blob(KML) + bytes([LOAD_OBJECTS, 2, 1]) + blob(ovms) +
        bytes([ROUTES, 0, 1, 0]) + blob(GPX_ROUTE) + bytes([1, 1]),
        'engine': b'\1' + bytes([LOAD_FILES, 2]) + blob(CONFIG) + bytes([LOAD_FONT]) + blob(b'\0\1\0\0junk') +
        b'\0' + bytes([LOAD_FILES, 1]) + blob(png) + blob('pin') + bytes([4, 4, 0, 8]),
        'style_and_view': b'\0' + bytes([STYLE_SHEETS, 1, 0]) + blob(SHEET) + bytes([VIEW_STATES]) +
        blob(VIEW_STATE) + b'\1' + bytes([VIEW_STATES]) + blob(PERSPECTIVE) + b'\0\1' + bytes([DRAW, 0]) +
        bytes([VIEW, 0, 0xF3, 0xF3, VIEW, 1]) + near(0, 0) + bytes([DEGREES, HUGE, HUGE]) +
        bytes([VIEW, 2, PIXELS, NAN, 0x40, VIEW, 3, HOSTILE + 5, MAP_UNITS, 0x40, 0x40, VIEW, 6, 0xF2, 0x05]) +
        bytes([DRAW, 1]),
        'find_and_traffic': b'\0' + bytes([FINDS, 2]) + blob('Harbour') + b'\x08\0' + bytes([FINDS, 4]) +
        blob('Fore Street') + blob('2') + blob('Kellan Cove') + b'\3' + bytes([FINDS, 5]) + near(0, 10) +
        b'\x40' + bytes([FINDS, 6]) + near(100, 0) + bytes([TRAFFIC, 1, 0x40, 0x20, 1, 2]) +
        along_harbour_road(100) + along_harbour_road(700) + bytes([TRAFFIC, 0, 0x40, 0, 0, 4, 1]) + near(0, 0) +
        bytes([0x40]) + b'\0\0' + blob('closed') + plan() + bytes([TRAFFIC, 0, 0x40, 0, 7]) + near(0, 0) +
        bytes([ROUTING, 6]) + near(0, 0) + b'\0\x40' + bytes([MEASURES]) + near(0, 0) + near(500, 200) + b'\0\2',
        'objects_and_counts': b'\0' + bytes([OBJECTS, 0x08 | 3, 0, 0]) + near(0, 0) + blob('') + blob('#ff0000') +
        b'\x41\0\0\0' + bytes([OBJECTS, 1, 0, 0]) + blob('edit') + b'\3' + near(0, 0) + near(50, 0) +
        near(50, 50) + blob('x') + b'\0\0\0\0' + bytes([CONVERSIONS, 3]) + near(0, 0) + near(10, 0) +
        near(10, 10) + bytes([DEGREES, 3, CONVERSIONS, 3]) + near(0, 0) + near(10, 0) + near(10, 10) +
        bytes([DEGREES, 0]) + bytes([SHARED_SET, 3, 1, OBJECTS, 2, 0, 3]) + blob('area') + near(0, 0) + b'\x42\2' +
        bytes([DRAW, 1]),
        # Counts no array holds (2^64 - 1, 2^63) and strides of 0 and 2^64 - 1 for conversions,
        # measures, heights and routes; font bytes that are not there.
        'hostile_counts': b'\0' + bytes([CONVERSIONS, 0x40 | 2]) + near(0, 0) + near(10, 10) + bytes([DEGREES, 2]) +
        bytes([CONVERSIONS, 0xC8 | 2]) + near(0, 0) + near(10, 10) + bytes([DEGREES, 3]) +
        bytes([CONVERSIONS, 0x48 | 2]) + near(0, 0) + near(10, 10) + bytes([DEGREES, 4]) +
        bytes([CONVERSIONS, 0x80 | 2]) + near(0, 0) + near(10, 10) + bytes([DEGREES, 1]) +
        bytes([ROUTING, 1, 0x40 | 2]) + near(0, 0) + near(100, 0) + b'\0' +
        bytes([ROUTING, 3, 0x50 | 2]) + near(0, 0) + near(100, 0) + bytes([DRAW, 1]),
        'font_without_bytes': b'\1' + bytes([LOAD_FONT]) + blob(b'abc') + b'\2' + bytes([LOAD_FONT]) + blob(b'') + b'\3',
        # Heights of a set of no points in degrees.
        'heights_of_no_points': b'\0' + bytes([CONVERSIONS, 0, MAP_UNITS, 4]),
    }


def main():
    corpus = sys.argv[1]
    os.makedirs(corpus, exist_ok=True)
    for name, data in seeds(corpus).items():
        with open(os.path.join(corpus, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
