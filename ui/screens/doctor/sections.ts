// The doctor's tabs in order. Tabs whose surfaces this version does not have stay listed and
// disabled; a tab id that cannot be shown opens the overview.

export type DoctorTab =
  | "overview" | "findings" | "repair-plans" | "capsules" | "lost-work" | "flight-recorder" | "performance"
  | "credentials" | "repair-history" | "export";

export interface DoctorSection {
  id: DoctorTab;
  labelKey: string;
  available: boolean;
}

export const DOCTOR_SECTIONS: readonly DoctorSection[] = [
  { id: "overview", labelKey: "doctor.overview", available: true },
  { id: "findings", labelKey: "doctor.findings", available: true },
  { id: "repair-plans", labelKey: "doctor.repairPlans", available: true },
  { id: "capsules", labelKey: "doctor.capsules", available: false },
  { id: "lost-work", labelKey: "doctor.lostWork", available: false },
  { id: "flight-recorder", labelKey: "doctor.flightRecorder", available: false },
  { id: "performance", labelKey: "doctor.performance", available: false },
  { id: "credentials", labelKey: "doctor.credentials", available: false },
  { id: "repair-history", labelKey: "doctor.repairHistory", available: false },
  { id: "export", labelKey: "doctor.exportReport", available: false },
];

export const isDoctorTabAvailable = (id: string): boolean =>
  DOCTOR_SECTIONS.some((section) => section.id === id && section.available);

export const shownDoctorTab = (id: string): DoctorTab =>
  isDoctorTabAvailable(id) ? (id as DoctorTab) : "overview";
