import { avatarColour, avatarInitials } from "./avatarColour";

export function Avatar({ name, image, colour }: { name: string; image?: string; colour?: string }) {
  if (image) return <img className="vnt-avatar" src={image} alt={name} />;
  return <span className="vnt-avatar" role="img" aria-label={name} style={{ background: colour ?? avatarColour(name) }}>{avatarInitials(name)}</span>;
}
