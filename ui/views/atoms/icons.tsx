// Our icon set, drawn on a 24-unit grid with round caps and joins in the current text colour.
// Each icon is one path: its strokes as subpaths of one outline, so an icon costs the page two
// elements however many strokes it has (a long rail and an agent page draw dozens at once).
import type { JSX } from 'preact';

type Shape = string;

const num = (value: number): number => Math.round(value * 1000) / 1000;
// A circle as two half arcs, so it can join the other strokes of its icon.
const circle = (cx: number, cy: number, r: number): Shape =>
  `M${num(cx - r)} ${cy}a${r} ${r} 0 1 0 ${num(2 * r)} 0a${r} ${r} 0 1 0 ${num(-2 * r)} 0z`;
const path = (d: string): Shape => d;
// A dot: a stroke of no length, whose round caps make a disc as wide as the stroke (see DOT_WIDTH).
const dot = (cx: number, cy: number): Shape => `M${cx} ${cy}h.01`;
const DOT_WIDTH = 3.2;

const folderOutline = 'M3 7a2 2 0 0 1 2-2h4l2 2.5h8a2 2 0 0 1 2 2V18a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z';
const plugBody = ['M9 3v5', 'M15 3v5', 'M6 8h12v3a6 6 0 0 1-12 0z', 'M12 17v4'];

const shapes = {
  check: [path('M5 12.5l4.5 4.5L19 7.5')],
  'check-circle': [circle(12, 12, 9), path('M8.5 12.3l2.5 2.5 4.7-5')],
  warning: [
    path('M10.3 4.4L2.7 17.6A2 2 0 0 0 4.4 20.6h15.2a2 2 0 0 0 1.7-3L13.7 4.4a2 2 0 0 0-3.4 0z'),
    path('M12 9.5v4.2'),
    path('M12 17.1h.01'),
  ],
  clock: [circle(12, 12, 9), path('M12 7v5l3.2 2')],
  alert: [circle(12, 12, 9), path('M12 7.5v5'), path('M12 16.4h.01')],
  offline: [
    path('M1.8 8.8a15 15 0 0 1 8-3.7'),
    path('M15.5 5.4a15 15 0 0 1 6.7 3.4'),
    path('M5.2 12.4a10 10 0 0 1 4-2.2'),
    path('M16.3 11a10 10 0 0 1 2.5 1.4'),
    path('M8.6 15.9a5 5 0 0 1 6.8 0'),
    path('M12 19.5h.01'),
    path('M3 3l18 18'),
  ],
  'chevron-down': [path('M6 9l6 6 6-6')],
  close: [path('M6 6l12 12'), path('M18 6L6 18')],
  ring: [circle(12, 12, 7.5)],
  more: [dot(5, 12), dot(12, 12), dot(19, 12)],
  terminal: [path('M4.5 6.5l5.5 5.5-5.5 5.5'), path('M12.5 18h7')],
  folder: [path(folderOutline)],
  pulse: [path('M3 12h4l2.5-6.5 5 13 2.5-6.5h4')],
  layers: [path('M12 3.5l9 4.8-9 4.8-9-4.8z'), path('M3 12.5l9 4.8 9-4.8'), path('M3 16.6l9 4.8 9-4.8')],
  card: [path('M3 7a2 2 0 0 1 2-2h14a2 2 0 0 1 2 2v10a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z'), path('M3 10h18'), path('M7 15h3')],
  bars: [path('M6 20v-7'), path('M12 20V5'), path('M18 20v-10')],
  info: [circle(12, 12, 9), path('M12 11v5.5'), path('M12 7.6h.01')],
  back: [path('M19 12H5'), path('M11 6l-6 6 6 6')],
  collapse: [
    path('M3 6a2 2 0 0 1 2-2h14a2 2 0 0 1 2 2v12a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z'),
    path('M9 4v16'),
    path('M16 9.5L13.5 12l2.5 2.5'),
  ],
  expand: [
    path('M3 6a2 2 0 0 1 2-2h14a2 2 0 0 1 2 2v12a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z'),
    path('M9 4v16'),
    path('M13.5 9.5L16 12l-2.5 2.5'),
  ],
  user: [circle(12, 8, 4), path('M4.5 20.5a7.5 7.5 0 0 1 15 0')],
  plus: [path('M12 5v14'), path('M5 12h14')],
  copy: [
    path('M9 11a2 2 0 0 1 2-2h8a2 2 0 0 1 2 2v8a2 2 0 0 1-2 2h-8a2 2 0 0 1-2-2z'),
    path('M5 15a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2h8a2 2 0 0 1 2 2'),
  ],
  refresh: [
    path('M20 11.5A8 8 0 0 0 5.8 7'),
    path('M5 3.5V7.5h4'),
    path('M4 12.5A8 8 0 0 0 18.2 17'),
    path('M19 20.5v-4h-4'),
  ],
  eye: [path('M2 12s3.6-7 10-7 10 7 10 7-3.6 7-10 7S2 12 2 12z'), circle(12, 12, 3)],
  'eye-off': [
    path('M10.7 5.1A9.6 9.6 0 0 1 12 5c6.4 0 10 7 10 7a17.6 17.6 0 0 1-2.7 3.6'),
    path('M6.6 6.6C3.6 8.5 2 12 2 12s3.6 7 10 7a9.5 9.5 0 0 0 5.4-1.6'),
    path('M9.9 9.9a3 3 0 0 0 4.2 4.2'),
    path('M3 3l18 18'),
  ],
  trash: [path('M4 7h16'), path('M9.5 7V4.5h5V7'), path('M6.5 7l.9 12.2a1.5 1.5 0 0 0 1.5 1.3h6.2a1.5 1.5 0 0 0 1.5-1.3L17.5 7'), path('M10 11v5'), path('M14 11v5')],
  play: [path('M7.5 4.8v14.4a.8.8 0 0 0 1.2.7l11.4-7.2a.8.8 0 0 0 0-1.4L8.7 4.1a.8.8 0 0 0-1.2.7z')],
  plug: plugBody.map(path),
  unplug: [...plugBody.map(path), path('M3 3l18 18')],
  wrench: [path('M14.7 3.6a5 5 0 0 0-4.4 7L3.8 17.1a2.1 2.1 0 0 0 3 3l6.5-6.5a5 5 0 0 0 7-4.4l-3.3 1.6-2.5-.6-.6-2.5z')],
  swap: [path('M4 8h15'), path('M15 4l4 4-4 4'), path('M20 16H5'), path('M9 12l-4 4 4 4')],
  pin: [path('M9 3.5h6'), path('M10 3.5v6L6.5 13.2V16h11v-2.8L14 9.5v-6'), path('M12 16v5')],
  download: [path('M12 3.5v11'), path('M7 10l5 5 5-5'), path('M4.5 20h15')],
  external: [
    path('M14 4h6v6'),
    path('M20 4l-9 9'),
    path('M18 14v4a2 2 0 0 1-2 2H6a2 2 0 0 1-2-2V8a2 2 0 0 1 2-2h4'),
  ],
  window: [path('M3 6a2 2 0 0 1 2-2h14a2 2 0 0 1 2 2v12a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z'), path('M3 9h18'), path('M6.5 6.5h.01'), path('M9.5 6.5h.01')],
  pencil: [path('M16.5 3.8a2.1 2.1 0 0 1 3 3L8 18.3 3.8 20.2l1.9-4.2z'), path('M14.5 5.8l3 3')],
  'log-out': [
    path('M9.5 20H6a2 2 0 0 1-2-2V6a2 2 0 0 1 2-2h3.5'),
    path('M16 16.5l4.5-4.5L16 7.5'),
    path('M20.5 12H9.5'),
  ],
  gauge: [path('M4.6 17.8a9 9 0 1 1 14.8 0'), path('M12 14l4.2-4.6'), circle(12, 14, 1.2)],
  'folder-plus': [path(folderOutline), path('M12 10.8v5.4'), path('M9.3 13.5h5.4')],
  power: [path('M12 3v8.5'), path('M6.4 6.6a8 8 0 1 0 11.2 0')],
  route: [
    circle(6, 18.5, 2.5),
    circle(18, 5.5, 2.5),
    path('M8.5 18.5H16a3.3 3.3 0 0 0 0-6.6H8a3.3 3.3 0 0 1 0-6.6h7.5'),
  ],
  key: [circle(7.5, 16, 4.5), path('M10.8 12.7L20 3.5'), path('M16.5 7l3 3'), path('M14 9.5l2 2')],
  gear: [
    path(
      'M10.4 3.2h3.2l.5 2.4 1.8.8 2.1-1.3 2.3 2.3-1.3 2.1.8 1.8 2.4.5v3.2l-2.4.5-.8 1.8 1.3 2.1-2.3 2.3-2.1-1.3-1.8.8-.5 2.4h-3.2l-.5-2.4-1.8-.8-2.1 1.3-2.3-2.3 1.3-2.1-.8-1.8-2.4-.5v-3.2l2.4-.5.8-1.8-1.3-2.1 2.3-2.3 2.1 1.3 1.8-.8z',
    ),
    circle(12, 12, 3),
  ],
} satisfies Record<string, Shape[]>;

/** Every icon's strokes joined into one outline. */
const outlines = Object.fromEntries(Object.entries(shapes).map(([name, strokes]) => [name, strokes.join('')])) as Record<
  keyof typeof shapes,
  string
>;

export type IconName = keyof typeof shapes;
export const iconNames = Object.keys(shapes) as IconName[];

const HEAVY: ReadonlySet<IconName> = new Set<IconName>(['check', 'ring']);
// Icons drawn only in dots, whose stroke is the dots' width.
const DOTTED: ReadonlySet<IconName> = new Set<IconName>(['more']);

export function isIconName(name: string): name is IconName {
  return Object.prototype.hasOwnProperty.call(shapes, name);
}

export interface IconProps {
  name: IconName;
  size?: number;
  class?: string;
}

export function Icon({ name, size = 16, class: className }: IconProps): JSX.Element {
  return (
    <svg
      class={className ? `icon ${className}` : 'icon'}
      data-icon={name}
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      stroke-width={DOTTED.has(name) ? DOT_WIDTH : HEAVY.has(name) ? 3 : 2}
      stroke-linecap="round"
      stroke-linejoin="round"
      aria-hidden="true"
      focusable="false"
    >
      <path d={outlines[name]} />
    </svg>
  );
}
