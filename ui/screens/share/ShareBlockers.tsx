// Why a share cannot be created (or a branch added) yet: one bullet per blocker.
import { Callout } from "../../kit/elements/Callout";
import { useText } from "../../kit/TextLookup";
import { blockerTextKey, type Blocker, type BlockerVariant } from "./manifest";

export function ShareBlockers({ blockers, variant }: { blockers: readonly Blocker[]; variant: BlockerVariant }) {
  const t = useText();
  if (blockers.length === 0) return null;
  const heading = variant === "create" ? t("share.review.blockedHeading") : t("share.branches.blockedHeading");
  return (
    <Callout tone="danger" title={heading} className="vnt-share-blockers">
      <ul>
        {blockers.map((blocker) => (
          <li key={blocker.code}>{t(blockerTextKey(blocker.code, variant), { count: blocker.count ?? 0 })}</li>
        ))}
      </ul>
    </Callout>
  );
}
