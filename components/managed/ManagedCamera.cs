namespace OrvixManaged
{
    public class ManagedCamera : ManagedCameraBase
    {
        public ManagedCamera()
        {
        }

        public override string KindName
        {
            get { return "USB3 camera"; }
        }

        internal override int NativeKind
        {
            get { return CameraEntry.KindCamera; }
        }
    }
}
