// The repair plans: the recipes on offer for this report, read together, one chosen in the
// select and shown as its plan card.
import { useState } from "react";
import type { FindingGroup, HealthReport, RepairRecipe } from "../../bridge/records";
import { Callout, EmptyState } from "../../kit/elements/Callout";
import { SelectContent, SelectItem, SelectRoot, SelectTrigger, SelectValue } from "../../kit/primitives/Kit";
import { useCoreClient } from "../../kit/StartGate";
import { useText } from "../../kit/TextLookup";
import { appDataStore } from "../../stores";
import { candidateRecipeIds, findingGroupFor } from "./doctorModel";
import { PLAN, choosesWorktreeFolder, runRepairPlan, type RepairPhase } from "./repairPlan";
import { RepairPlanCard, type WorktreeFolderChoice } from "./RepairPlanCard";
import { SurfaceFrame, SurfaceSkeleton, useSurface } from "./Surface";

// A card that has left its plan: it stays shown with the recipe and group it started with while
// the reloaded report changes the recipes on offer, until "Back to plan".
interface HeldRun { recipe: RepairRecipe; group: FindingGroup; phase: RepairPhase; worktreeFolder: string | null }

export function RepairPlansTab({ repositoryId, report }: { repositoryId: string; report: HealthReport }) {
  const t = useText();
  const client = useCoreClient();
  const ids = candidateRecipeIds(report);
  const [held, setHeld] = useState<HeldRun | null>(null);
  const folder = useWorktreeFolder();
  const start = async (recipe: RepairRecipe, group: FindingGroup) => {
    const worktreeFolder = choosesWorktreeFolder(recipe) ? folder.path : null;
    setHeld({ recipe, group, phase: { kind: "running" }, worktreeFolder });
    const phase = await runRepairPlan(client, {
      repositoryId, groupId: group.id, recipeId: recipe.id, worktreeFolder,
      reloadHealth: () => appDataStore.getState().loadHealth(client, repositoryId, { fresh: true }),
    }, t);
    setHeld((current) => (current?.recipe.id === recipe.id ? { ...current, phase } : current));
  };
  let body;
  if (held) {
    body = <RepairPlanCard repositoryId={repositoryId} recipe={held.recipe} group={held.group} phase={held.phase}
      folder={folder} onStart={() => void start(held.recipe, held.group)} onBack={() => setHeld(null)} />;
  } else if (ids.length === 0) {
    body = <EmptyState title={t("doctor.surface.repair.emptyTitle")} body={t("doctor.surface.repair.emptyBody")} />;
  } else {
    body = <RecipePlans repositoryId={repositoryId} report={report} ids={ids} folder={folder} onStart={(recipe, group) => void start(recipe, group)} />;
  }
  return <SurfaceFrame label={t("doctor.repairPlans")}>{body}</SurfaceFrame>;
}

// The folder the user names for a moved worktree, chosen in the system's folder dialog.
function useWorktreeFolder(): WorktreeFolderChoice {
  const t = useText();
  const client = useCoreClient();
  const [path, setPath] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const choose = async () => {
    const picked = await client.pickDirectory(t("doctor.surface.repair.worktreeFolder.pickerTitle"));
    if (picked.kind === "picked") { setPath(picked.path); setError(null); }
    if (picked.kind === "failed") setError(picked.reason);
  };
  return { path, error, choose: () => void choose(), clear: () => setPath(null) };
}

function RecipePlans({ repositoryId, report, ids, folder, onStart }: {
  repositoryId: string; report: HealthReport; ids: string[]; folder: WorktreeFolderChoice; onStart(recipe: RepairRecipe, group: FindingGroup): void;
}) {
  const t = useText();
  const client = useCoreClient();
  const recipes = useSurface<string, RepairRecipe[]>((joined) =>
    Promise.all(joined.split("\n").map((id) => client.getRepairRecipeForRepository(repositoryId, id))), ids.join("\n"));
  const [chosen, setChosen] = useState(ids[0]);
  if (recipes.error) return <Callout tone="danger">{recipes.error}</Callout>;
  if (!recipes.data) return <SurfaceSkeleton rows={4} />;
  const loaded = recipes.data;
  const recipe = loaded.find((r) => r.id === chosen) ?? loaded[0];
  return (
    <>
      <div className="vnt-doctor-field">
        <label className="vnt-doctor-label" id="doctor-recipe-label">{t("doctor.surface.repair.selectRecipe")}</label>
        <SelectRoot value={recipe?.id} onValueChange={setChosen}>
          <SelectTrigger aria-labelledby="doctor-recipe-label" className="vnt-doctor-recipe-select"><SelectValue /></SelectTrigger>
          <SelectContent>
            {loaded.map((r) => <SelectItem key={r.id} value={r.id}>{r.title}</SelectItem>)}
          </SelectContent>
        </SelectRoot>
      </div>
      {recipe && <PlanOf repositoryId={repositoryId} report={report} recipe={recipe} folder={folder} onStart={onStart} />}
    </>
  );
}

function PlanOf({ repositoryId, report, recipe, folder, onStart }: {
  repositoryId: string; report: HealthReport; recipe: RepairRecipe; folder: WorktreeFolderChoice; onStart(recipe: RepairRecipe, group: FindingGroup): void;
}) {
  const group = findingGroupFor(report, recipe.id);
  return <RepairPlanCard repositoryId={repositoryId} recipe={recipe} group={group} phase={PLAN} folder={folder}
    onStart={() => { if (group) onStart(recipe, group); }} onBack={() => undefined} />;
}
