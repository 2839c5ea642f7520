// The account rules live in the model; these names stay importable from here for the shell's views.
export { usableBalance, chooseAccountBanner, type AccountBanner, type BannerKind } from '../../model/account';
